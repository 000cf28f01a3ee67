#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// The spinning activity indicator: ticks around a circle of the given radius, the brightest one
// stepping round once a second. It only runs while it is visible.
class ProgressIndicator : public QWidget
{
public:
    explicit ProgressIndicator(const QColor &color, int radius = 8, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {2 * m_radius, 2 * m_radius}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_radius;
    int m_step = 0;
    QTimer m_timer;
};
