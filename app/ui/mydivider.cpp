/*
 * Draws a thin horizontal line through the middle of a strip, either as a widget of its own or
 * through the static paintLine, which borrows another widget's painter and hands it back
 * unchanged.
 */
#include "mydivider.h"

#include <QPainter>

MyDivider::MyDivider(int indent, int endIndent, QWidget *parent)
    : QWidget(parent), m_indent(indent), m_endIndent(endIndent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MyDivider::paintLine(QPainter &painter, const QRectF &strip, qreal indent, qreal endIndent)
{
    const qreal y = strip.center().y();
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
    painter.drawLine(QPointF(strip.left() + indent, y), QPointF(strip.right() - endIndent, y));
    painter.restore();
}

void MyDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLine(painter, rect(), m_indent, m_endIndent);
}
