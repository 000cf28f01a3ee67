#include "pixmaps.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <png.h>

#include <algorithm>
#include <functional>

namespace {

// Our assets are small pictures; anything larger is not one of them.
constexpr png_uint_32 maxAssetSide = 4096;

// Qt's image reader opens every image format plugin (and the JPEG library) on its first use, which
// the first window would wait for; the console's own pictures are PNG and decoded here instead.
QImage decodePng(const QByteArray &data)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.constData(), size_t(data.size())))
        return {};
    if (image.width == 0 || image.height == 0 || image.width > maxAssetSide || image.height > maxAssetSide) {
        png_image_free(&image);
        return {};
    }
    // The byte order of QImage::Format_ARGB32 in memory.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage decoded(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (decoded.isNull() ||
        !png_image_finish_read(&image, nullptr, decoded.bits(), png_int_32(decoded.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return decoded;
}

QPixmap load(const QString &asset)
{
    const QString suffix = QFileInfo(asset).suffix();
    if (suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        // The same picture is often wanted at several sizes.
        const QString key = QStringLiteral("kestrel-asset:") + asset;
        QPixmap decoded;
        if (QPixmapCache::find(key, &decoded))
            return decoded;
        QFile file(asset);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        decoded = QPixmap::fromImage(decodePng(file.readAll()));
        if (!decoded.isNull())
            QPixmapCache::insert(key, decoded);
        return decoded;
    }
    // The format named from the suffix: otherwise Qt probes the file with every image plugin.
    return QPixmap(asset, suffix.toLatin1().constData());
}

QPixmap scaled(const QString &asset, const QSize &bound, bool byHeight, qreal requestedRatio)
{
    const qreal ratio = Pixmaps::ratioFor(requestedRatio);
    QPixmap source = load(asset);
    if (source.isNull() || source.width() == 0 || source.height() == 0)
        return {};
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
