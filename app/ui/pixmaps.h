#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Image assets are Qt resources (":/images/…png"). A missing asset gives a null pixmap, which
// every control draws as nothing.
namespace Pixmaps {

// The asset scaled smoothly to the height (or width), keeping its aspect ratio; null when missing.
// It is made for devicePixelRatio, or for the densest screen where that is higher, so that no
// screen draws it stretched.
QPixmap toHeight(const QString &asset, int height, qreal devicePixelRatio = 1.0);
QPixmap toWidth(const QString &asset, int width, qreal devicePixelRatio = 1.0);
// A transparent pixmap of that size in logical pixels to paint a picture on, made for the densest
// screen and never for less than twice the size.
QPixmap canvas(const QSize &size);
// The ratio such pixmaps are made for: the densest screen's, and at least the one asked for.
qreal ratioFor(qreal requested);
// Every pixel takes the colour, keeping its own alpha times the colour's alpha.
QPixmap tinted(const QPixmap &image, const QColor &color);
// The image drawn at the opacity, baked in once instead of an effect redrawn on every paint.
QPixmap faded(const QPixmap &image, qreal opacity);

} // namespace Pixmaps
