/*
 * Draws a text link whose colour and underline depend on one hover flag. The enter, leave and move
 * handlers feed that flag through setHovered(), and paintEvent() reads it; each handler then
 * passes its event on to Pressable, which holds the action. Size and painting share linkFont(), so
 * the text is measured in the font it is drawn with.
 */
#include "hyperlinktext.h"

#include "fonts.h"

#include <QMouseEvent>
#include <QPainter>

HyperlinkText::HyperlinkText(const QString &text, std::function<void()> action,
                             const HyperlinkTextOptions &options, QWidget *parent)
    : Pressable(std::move(action), parent), m_options(options)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont HyperlinkText::linkFont() const
{
    // Derived from the widget's font on each call, so a changed family is followed and only the
    // pixel size comes from the options.
    return Fonts::pixelFont(font(), m_options.fontSize);
}

QSize HyperlinkText::sizeHint() const
{
    const QFontMetrics metrics(linkFont());
    const QMargins &m = m_options.margin;
    return {Fonts::textWidth(linkFont(), text()) + m.left() + m.right(),
            metrics.height() + m.top() + m.bottom()};
}

void HyperlinkText::setHovered(bool hovered)
{
    // Mouse moves arrive in long runs; only a real change may cost a repaint.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void HyperlinkText::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    Pressable::enterEvent(event);
}

void HyperlinkText::leaveEvent(QEvent *event)
{
    setHovered(false);
    Pressable::leaveEvent(event);
}

void HyperlinkText::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held the widget keeps the mouse and gets no leave event, so the hover look
    // follows the pointer position instead.
    setHovered(rect().contains(event->position().toPoint()));
    Pressable::mouseMoveEvent(event);
}

void HyperlinkText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont font = linkFont();
    const QFontMetrics metrics(font);
    // The margin is left out for drawing only. Hovering is tested against the whole rect(), margin
    // included.
    const QRect box = rect().marginsRemoved(m_options.margin);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, box.width());

    painter.setFont(font);
    painter.setPen(m_hovered ? Palette::blueAccent : m_options.color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (m_hovered || m_options.alwaysUnderlined) {
        // Repeats the vertical centring of drawText() to find the baseline: in a box 20 high, a
        // font 16 high with an ascent of 12 has it at 2 + 12 = 14 below the top.
        const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        const qreal y = baseline + metrics.underlinePos();
        painter.setPen(QPen(Palette::blueAccent, qMax(1, metrics.lineWidth())));
        // The line is as long as the shown text, so it ends with the ellipsis when the text was
        // cut.
        painter.drawLine(QPointF(box.left(), y), QPointF(box.left() + metrics.horizontalAdvance(shown), y));
    }
}
