#pragma once

#include "fonts.h"

#include <QFontMetrics>
#include <QMargins>
#include <QRect>

// The spacing of MyListTitle, for rows painted by a delegate: they line up with the widget rows of
// other pages.
namespace RowMetrics {

constexpr QMargins padding{12, 10, 5, 10};
constexpr int leadingGap = 10;
constexpr int markSize = 16;
constexpr int markGap = 6;
constexpr int titleSize = 14;

// As tall as a line of Chinese in the fallback font, so every row is the same height.
inline int lineHeight(const QFont &base, int size)
{
    return QFontMetrics(Fonts::pixelFont(base, size))
        .boundingRect(QRect(), Qt::TextSingleLine, QStringLiteral("Ag\u4E2D"))
        .height();
}

} // namespace RowMetrics
