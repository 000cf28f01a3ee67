#pragma once

#include <QMargins>

// The spacing of MyListTitle, for rows painted by a delegate: they line up with the widget rows of
// other pages.
namespace RowMetrics {

constexpr QMargins padding{12, 10, 5, 10};
constexpr int leadingGap = 10;
constexpr int markSize = 16;
constexpr int markGap = 6;
constexpr int titleSize = 14;

} // namespace RowMetrics
