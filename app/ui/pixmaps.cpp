/*
 * Loads image assets and derives scaled, tinted or faded copies that stay sharp on dense screens.
 * Sizes are given in logical pixels; each result holds more device pixels and carries the matching
 * ratio, so it still lays out at the logical size. A null image passes through every step as null.
 */
#include "pixmaps.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace {

QPixmap scaled(const QString &asset, const QSize &bound, bool byHeight, qreal requestedRatio)
{
    const qreal ratio = Pixmaps::ratioFor(requestedRatio);
    // The format named from the suffix: otherwise Qt loads every image plugin to probe the file.
    QPixmap source(asset, QFileInfo(asset).suffix().toLatin1().constData());
    if (source.isNull() || source.width() == 0 || source.height() == 0)
        return {};
    // Only the side named by byHeight is read from the bound; the other follows from the aspect
    // ratio. A height of 24 at ratio 2 gives 48 device pixels, which the ratio set below turns
    // back into 24 logical ones.
    QPixmap result = byHeight
                         ? source.scaledToHeight(qRound(bound.height() * ratio), Qt::SmoothTransformation)
                         : source.scaledToWidth(qRound(bound.width() * ratio), Qt::SmoothTransformation);
    result.setDevicePixelRatio(ratio);
    return result;
}

// A transparent pixmap of the image's size and ratio, painted by draw; a null image stays null.
QPixmap redrawn(const QPixmap &image, const std::function<void(QPainter &)> &draw)
{
    if (image.isNull())
        return image;
    QPixmap result(image.size());
    // Set before painting, so that draw works in logical coordinates and the copy lines up with
    // the original.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    draw(painter);
    return result;
}

} // namespace

namespace Pixmaps {

qreal ratioFor(qreal requested)
{
    // The application reports the highest ratio among its screens; without an application object
    // 1.0 stands in.
    return std::max(requested, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QPixmap canvas(const QSize &size)
{
    const qreal ratio = ratioFor(2.0);
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap toHeight(const QString &asset, int height, qreal devicePixelRatio)
{
    return scaled(asset, QSize(0, height), true, devicePixelRatio);
}

QPixmap toWidth(const QString &asset, int width, qreal devicePixelRatio)
{
    return scaled(asset, QSize(width, 0), false, devicePixelRatio);
}

QPixmap tinted(const QPixmap &image, const QColor &color)
{
    return redrawn(image, [&](QPainter &painter) {
        painter.drawPixmap(0, 0, image);
        // SourceIn keeps the fill only as far as the image beneath is opaque: a pixel of alpha 0.5
        // under a colour of alpha 0.5 ends at 0.25.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    });
}

QPixmap faded(const QPixmap &image, qreal opacity)
{
    return redrawn(image, [&](QPainter &painter) {
        painter.setOpacity(opacity);
        painter.drawPixmap(0, 0, image);
    });
}

} // namespace Pixmaps
