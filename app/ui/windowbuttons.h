#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;

// Minimise, maximise/restore and close for the frameless window, each 46 x 30, 5 apart, drawn
// light on a dark bar and dark on a light one.
class WindowButtons : public QWidget
{
    Q_OBJECT
public:
    explicit WindowButtons(const QColor &barBackground, QWidget *parent = nullptr);

    QAbstractButton *minimizeButton() const { return m_minimize; }
    QAbstractButton *maximizeButton() const { return m_maximize; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QAbstractButton *m_minimize;
    QAbstractButton *m_maximize;
    QAbstractButton *m_close;
};
