#include "doubleclickguard.h"

#include <QApplication>
#include <QMouseEvent>

void DoubleClickGuard::install()
{
    static QPointer<DoubleClickGuard> installed;
    if (installed)
        return;
    installed = new DoubleClickGuard(qApp);
    qApp->installEventFilter(installed);
}

bool DoubleClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::MouseButtonRelease) ||
        !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A press goes on to the parents of a widget that ignores it: only its first receiver, the
    // widget under the pointer, is what it landed on.
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->timestamp() != m_pressTime) {
            m_pressTime = mouse->timestamp();
            m_pressed = widget;
        }
        m_dropRelease = false;
        return false;
    case QEvent::MouseButtonDblClick:
        if (mouse->timestamp() == m_doubleTime)
            return false;
        m_doubleTime = mouse->timestamp();
        if (widget == m_pressed.data())
            return false;
        m_dropRelease = true;
        return true;
    default:
        if (!m_dropRelease)
            return false;
        m_dropRelease = false;
        return true;
    }
}
