#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// One pie slice: label, share in percent, colour.
struct ChartData
{
    QString x;
    double y = 0;
    QColor color;
};

// A titled pie chart without legend, each slice labelled inside; the slices sweep in when set.
class PieChart : public QWidget
{
    Q_OBJECT
public:
    explicit PieChart(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Starts the sweep animation (1500 ms).
    void setPoints(const QList<ChartData> &points);
    const QList<ChartData> &points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QList<ChartData> m_points;
    double m_progress = 1.0;
    QVariantAnimation *m_sweep;
};
