/*
 * Draws slices as a pie that opens clockwise from the top. Setting the points restarts an
 * animation whose value runs from 0 to 1 in m_progress, and each step asks for a repaint. The
 * painting scales every slice by that progress, so the whole pie grows together, and the labels
 * wait until the sweep is complete.
 */
#include "piechart.h"

#include "fonts.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

PieChart::PieChart(QWidget *parent) : QWidget(parent), m_sweep(new QVariantAnimation(this))
{
    m_sweep->setDuration(1500);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    setMinimumHeight(240);
}

void PieChart::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void PieChart::setPoints(const QList<ChartData> &points)
{
    m_points = points;
    m_progress = 0.0;
    // start() does nothing on a running animation, so without the stop new points set in mid-sweep
    // would carry on from the old position.
    m_sweep->stop();
    m_sweep->start();
}

void PieChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = Fonts::pixelFont(font(), 12);
    p.setFont(titleFont);
    p.setPen(QColor(0xFF607D8B));
    const int titleHeight = QFontMetrics(titleFont).height() + 8;
    p.drawText(QRect(0, 0, width(), titleHeight), Qt::AlignCenter, m_title);

    const QRectF area(0, titleHeight, width(), height() - titleHeight);
    const double diameter = qMax(0.0, qMin(area.width(), area.height()) - 16);
    const QRectF pie(area.center().x() - diameter / 2, area.center().y() - diameter / 2, diameter, diameter);
    const double total = 360.0 * m_progress;
    double start = 90.0; // from the top, clockwise
    p.setFont(Fonts::pixelFont(font(), 13));
    for (const ChartData &point : std::as_const(m_points)) {
        // Shares are used as given, not normalised: 25 spans 90 degrees at full progress, and
        // shares adding up to less than 100 leave a gap.
        const double span = point.y / 100.0 * total;
        p.setPen(Qt::NoPen);
        p.setBrush(point.color);
        // Qt counts pie angles in sixteenths of a degree, and a negative span runs clockwise.
        p.drawPie(pie, qRound(start * 16), qRound(-span * 16));
        if (m_progress >= 1.0 && point.y > 0) {
            const double middle = qDegreesToRadians(start - span / 2);
            // A slice filling the circle is labelled at the centre, others at 60 % of the radius.
            const double r = diameter / 2 * (span >= 359.9 ? 0.0 : 0.6);
            const QPointF at(pie.center().x() + r * qCos(middle), pie.center().y() - r * qSin(middle));
            p.setPen(Qt::white);
            p.drawText(QRectF(at.x() - 80, at.y() - 12, 160, 24), Qt::AlignCenter, point.x);
        }
        start -= span;
    }
}
