#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The second press of a double click belongs to whatever took the first one. When the first
// click opened something under the pointer (a dialog over the button, a question in the place of
// the last one, a page, or laid bare the page beneath a dialog that closed), that something never
// sees the second: it is dropped with its release. A control that stays where it was (a row
// double-clicked, the title bar, a plus button clicked quickly) gets it as before.
class DoubleClickGuard : public QObject
{
public:
    // Watches every widget of the application from now on; owned by the application.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;

    QPointer<QWidget> m_pressed; // what the last press landed on
    quint64 m_pressTime = 0;
    quint64 m_doubleTime = 0;
    bool m_dropRelease = false;
};
