#include "pressable.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace {
constexpr qreal busyOpacity = 0.5;
} // namespace

Pressable::Pressable(std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    // Taps only, as everywhere in the console; a click must not pull focus out of a text field.
    setFocusPolicy(Qt::NoFocus);
    // Content inside a row or clickable area draws in its own colours, not in button text colours.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (acceptsPress() && m_action)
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

Pressable::BusyHold::BusyHold(Pressable *control) : m_control(control)
{
    if (control && control->m_busy++ == 0)
        control->setBusy(true);
}

void Pressable::BusyHold::release()
{
    Pressable *control = m_control.data();
    m_control = nullptr;
    if (control && --control->m_busy == 0)
        control->setBusy(false);
}

std::shared_ptr<Pressable::BusyHold> Pressable::holdBusy()
{
    return std::make_shared<BusyHold>(this);
}

void Pressable::setBusy(bool busy)
{
    if (busy) {
        setDown(false);
        m_hadCursor = testAttribute(Qt::WA_SetCursor);
        m_cursor = cursor();
        setCursor(Qt::BusyCursor);
        // Every kind of control dims the same way; one that carries an effect of its own keeps it.
        if (!graphicsEffect()) {
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setObjectName(QStringLiteral("busyDim"));
            dim->setOpacity(busyOpacity);
            setGraphicsEffect(dim);
        }
    } else {
        if (m_hadCursor)
            setCursor(m_cursor);
        else
            unsetCursor();
        if (graphicsEffect() && graphicsEffect()->objectName() == u"busyDim")
            setGraphicsEffect(nullptr);
    }
    update();
    Q_EMIT busyChanged(busy);
}

void Pressable::mousePressEvent(QMouseEvent *event)
{
    if (!acceptsPress()) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Pressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (!acceptsPress()) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}
