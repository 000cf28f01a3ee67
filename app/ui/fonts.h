#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QtMath>

namespace Fonts {

// Sizes in the console are logical pixels, as on every other surface of the window.
inline QFont pixelFont(QFont base, int size)
{
    base.setPixelSize(size);
    return base;
}

// Rounded up, so a box made this wide never elides the text it was measured for.
inline int textWidth(const QFont &font, const QString &text)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(text));
}

} // namespace Fonts
