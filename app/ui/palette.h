#pragma once

#include <QColor>

// The named colours the shared controls use: "blue", "red", "grey" and the text shades.
namespace Palette {

inline const QColor blue{0xFF2196F3};
inline const QColor blueAccent{0xFF448AFF};
inline const QColor red{0xFFF44336};
// Dark enough to read as text on white, unlike the lighter shades of amber.
inline const QColor amber{0xFFFF8F00};
inline const QColor grey{0xFF9E9E9E};
inline const QColor lightGrey{0xFFE0E0E0};
// Black at 87 %, the body text of dialogs and fields.
inline const QColor darkText{0, 0, 0, 222};
// Black at 54 %, secondary lines.
inline const QColor secondaryText{0, 0, 0, 138};

} // namespace Palette
