/*
 * Keeps one window pointer for the whole program, which reads as null once that window is
 * destroyed.
 */
#include "appwindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &slot()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

namespace AppWindow {

QWidget *host()
{
    return slot();
}

void setHost(QWidget *window)
{
    slot() = window;
}

} // namespace AppWindow
