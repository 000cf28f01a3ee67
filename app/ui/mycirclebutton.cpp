/*
 * Centres a content widget in a fixed square and paints a grey circle behind it while the button
 * is pressed or disabled.
 */
#include "mycirclebutton.h"

#include "palette.h"

#include <QHBoxLayout>
#include <QPainter>

MyCircleButton::MyCircleButton(QWidget *content, std::function<void()> action,
                               const MyCircleButtonOptions &options, QWidget *parent)
    : Pressable(std::move(action), parent), m_options(options)
{
    setTapEnabled(!options.disabled);
    const QMargins &m = options.margin;
    // The margin lies outside the circle: size 24 with margins of 4 makes a widget of 32 by 32.
    setFixedSize(options.size + m.left() + m.right(), options.size + m.top() + m.bottom());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(m);
    layout->setSpacing(0);
    if (content) {
        // Clicks on the content pass through to the button; otherwise the child could take the
        // press itself.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content, 0, Qt::AlignCenter);
    }
}

void MyCircleButton::paintEvent(QPaintEvent *)
{
    if (!isDown() && !isDisabled())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::lightGrey);
    painter.drawEllipse(QRectF(rect().marginsRemoved(m_options.margin)));
}
