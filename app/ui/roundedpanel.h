#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

// Four corner radii, as a row or a panel can round only some of its corners.
struct CornerRadii
{
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomLeft = 0;
    qreal bottomRight = 0;

    static CornerRadii all(qreal radius) { return {radius, radius, radius, radius}; }
    static CornerRadii top(qreal radius) { return {radius, radius, 0, 0}; }
    static CornerRadii bottom(qreal radius) { return {0, 0, radius, radius}; }
};

QPainterPath roundedPath(const QRectF &rect, const CornerRadii &radii);

// A plain container that fills itself with one colour inside rounded corners.
class RoundedPanel : public QWidget
{
public:
    explicit RoundedPanel(const QColor &background, const CornerRadii &radii, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    CornerRadii m_radii;
};
