#pragma once

#include <QWidget>

class QAbstractButton;

// Minimise, maximise/restore and close for the frameless window, each 46 x 30, 5 apart.
class WindowButtons : public QWidget
{
    Q_OBJECT
public:
    explicit WindowButtons(QWidget *parent = nullptr);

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
