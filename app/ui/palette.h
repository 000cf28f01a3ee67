#pragma once

#include <QColor>

#include <array>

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

// Speakers of a recording, in the order they first talk: hues told apart at a glance, each dark
// enough to show on the light grey of the slider box. A tenth speaker takes the first colour again.
inline const std::array<QColor, 9> speakerColours{
    QColor{0xFF1F77B4}, QColor{0xFFFF7F0E}, QColor{0xFF2CA02C}, QColor{0xFFD62728}, QColor{0xFF9467BD},
    QColor{0xFF8C564B}, QColor{0xFFE377C2}, QColor{0xFF17BECF}, QColor{0xFFBCBD22},
};
inline QColor speakerColour(qsizetype order)
{
    return speakerColours.at(size_t(order) % speakerColours.size());
}

} // namespace Palette
