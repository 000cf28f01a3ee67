/*
 * Encodes the text once, at construction, and keeps the modules as a grid of flags that painting
 * and the geometry queries share. The module side is worked out afresh from the widget size and
 * screen ratio, so drawing adapts when the window moves to another screen.
 */
#include "qrcodeview.h"

#include <QPainter>
#include <qrcodegen/qrcodegen.hpp>

QrCodeView::QrCodeView(const QString &text, int side, QWidget *parent)
    : QWidget(parent), m_text(text), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
    try {
        const qrcodegen::QrCode code =
            qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        m_size = code.getSize();
        // Stored row by row, the order in which isDark() computes its index.
        m_modules.reserve(size_t(m_size) * size_t(m_size));
        for (int y = 0; y < m_size; ++y) {
            for (int x = 0; x < m_size; ++x)
                m_modules.push_back(code.getModule(x, y));
        }
    } catch (const qrcodegen::data_too_long &) {
        // A text too long for any QR version leaves a blank square rather than a wrong code.
        m_size = 0;
    }
}

bool QrCodeView::isDark(int x, int y) const
{
    // Coordinates outside the code count as light; after a failed encoding that is every
    // coordinate.
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    return m_modules[size_t(y) * size_t(m_size) + size_t(x)];
}

QSize QrCodeView::sizeHint() const
{
    return {m_side, m_side};
}

// Whole device pixels per module keep the squares' edges sharp, so the code scans reliably.
qreal QrCodeView::moduleSide() const
{
    const int modules = m_size + 2 * quietZone;
    const qreal ratio = devicePixelRatioF();
    // A 21-module code needs 29 with both quiet zones; in 180 pixels at ratio 1 each module gets
    // floor(6.2) = 6.
    const qreal devicePixels = std::floor(qMin(width(), height()) * ratio / modules);
    // At least one device pixel per module, even when the widget is too small to hold them all.
    return qMax<qreal>(1.0, devicePixels) / ratio;
}

QPointF QrCodeView::origin() const
{
    const qreal side = moduleSide() * m_size;
    // Centring shares out the space left by rounding: 21 modules of 6 take 126 of 180, leaving 27
    // on each side, more than the 24 of the quiet zone.
    return {(width() - side) / 2.0, (height() - side) / 2.0};
}

QRectF QrCodeView::moduleRect(int x, int y) const
{
    const qreal side = moduleSide();
    return {origin() + QPointF(x * side, y * side), QSizeF(side, side)};
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y))
                painter.fillRect(moduleRect(x, y), Qt::black);
        }
    }
}
