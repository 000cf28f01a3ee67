/*
 * Wraps a widget in a pressable area with a rounded background that changes colour while it is
 * held down.
 */
#include "myclickable.h"

#include <QHBoxLayout>
#include <QPainter>

MyClickable::MyClickable(QWidget *content, std::function<void()> action, const MyClickableOptions &options,
                         QWidget *parent)
    : Pressable(std::move(action), parent), m_options(options)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // The padding is part of the widget, so a press there counts too and the background covers it.
    layout->setContentsMargins(options.padding);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
}

void MyClickable::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Child widgets are painted after their parent, so the content appears on top of this fill.
    painter.fillPath(roundedPath(rect(), m_options.radii),
                     isDown() ? m_options.pressedBackground : m_options.background);
}
