/*
 * Paints a ring of fading ticks and turns it by moving the brightest tick one place per timer
 * tick. The timer starts when the widget is shown and stops when it is hidden, while m_step keeps
 * its place between the two.
 */
#include "progressindicator.h"

#include <QPainter>

namespace {
constexpr int tickCount = 8;
constexpr int periodMs = 1000;
} // namespace

ProgressIndicator::ProgressIndicator(const QColor &color, int radius, QWidget *parent)
    : QWidget(parent), m_color(color), m_radius(radius)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 1000 ms over 8 ticks gives a step every 125 ms.
    m_timer.setInterval(periodMs / tickCount);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % tickCount;
        update();
    });
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal tickWidth = m_radius / 4.0;
    const qreal inner = m_radius * 0.5;
    const qreal outer = m_radius - tickWidth / 2;
    for (int i = 0; i < tickCount; ++i) {
        // The tick at the current step is opaque; those behind it fade out.
        const int age = (m_step - i + tickCount) % tickCount;
        QColor color = m_color;
        // Age 0 keeps the full alpha and age 7 keeps a fifth of it. At step 2, tick 1 has age 1
        // and tick 3, just ahead, has age 7.
        color.setAlphaF(m_color.alphaF() * (1.0 - 0.8 * age / (tickCount - 1)));
        painter.setPen(QPen(color, tickWidth, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * i / tickCount);
        // For radius 8 the line runs from 4 to 7, and its round cap of radius 1 ends exactly at 8.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
