#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Image assets are Qt resources (":/images/…png"). A missing asset gives a null pixmap, which
// every control draws as nothing.
namespace Pixmaps {

// The asset scaled smoothly to the height (or width), keeping its aspect ratio; null when missing.
QPixmap toHeight(const QString &asset, int height, qreal devicePixelRatio = 1.0);
QPixmap toWidth(const QString &asset, int width, qreal devicePixelRatio = 1.0);
// Every pixel takes the colour, keeping its own alpha times the colour's alpha.
QPixmap tinted(const QPixmap &image, const QColor &color);
// The image drawn at the opacity, baked in once instead of an effect redrawn on every paint.
QPixmap faded(const QPixmap &image, qreal opacity);

} // namespace Pixmaps
