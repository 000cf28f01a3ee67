#include "pressable.h"

#include <QMouseEvent>

Pressable::Pressable(std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    // Taps only, as everywhere in the console; a click must not pull focus out of a text field.
    setFocusPolicy(Qt::NoFocus);
    // Content inside a row or clickable area draws in its own colours, not in button text colours.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_tapEnabled && m_action)
            m_action();
    });
}

void Pressable::setTapEnabled(bool enabled)
{
    if (m_tapEnabled == enabled)
        return;
    m_tapEnabled = enabled;
    if (!enabled)
        setDown(false);
    update();
}

void Pressable::mousePressEvent(QMouseEvent *event)
{
    if (!m_tapEnabled) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Pressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tapEnabled) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}
