/*
 * Builds a rectangle outline with a separate radius for each corner, and fills a panel's
 * background with it. The panel recomputes the path from its current size on every paint, so
 * resizing needs no extra step.
 */
#include "roundedpanel.h"

#include <QPainter>

QPainterPath roundedPath(const QRectF &rect, const CornerRadii &radii)
{
    // A radius never exceeds half the shorter side, like a stadium shape.
    const qreal limit = qMin(rect.width(), rect.height()) / 2;
    // A radius of 20 on a 100 by 24 rectangle becomes 12, so the arcs on a shared side cannot
    // overlap.
    const qreal tl = qMin(radii.topLeft, limit);
    const qreal tr = qMin(radii.topRight, limit);
    const qreal bl = qMin(radii.bottomLeft, limit);
    const qreal br = qMin(radii.bottomRight, limit);

    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // Each arc is a quarter of a circle whose box is twice the radius wide; the sweep of -90
    // continues the outline clockwise. With a radius of 0 the lines meet in a square corner.
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

RoundedPanel::RoundedPanel(const QColor &background, const CornerRadii &radii, QWidget *parent)
    : QWidget(parent), m_background(background), m_radii(radii)
{}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect(), m_radii), m_background);
}
