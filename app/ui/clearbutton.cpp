/*
 * Paints the cross by hand and takes clicks only within the circle that shades when pressed, not
 * in the corners of its square.
 */
#include "clearbutton.h"

#include "palette.h"

#include <QPainter>

ClearButton::ClearButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(28, 28);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ClearButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || !isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::lightGrey);
        painter.drawEllipse(circle());
    }
    // The circle spans 4 to 24, so its centre is (14, 14) and the cross runs from 9.3 to 18.7.
    const QPointF centre = circle().center();
    const qreal arm = 4.7; // the cross of an 18 icon
    painter.setPen(QPen(Palette::grey, 1.5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}
