/*
 * Draws a button with an optional icon and a title, centred together on a rounded fill. The
 * geometry nests from the outside in as margin, filled box, padding and content: sizeHint() adds
 * these layers up and paintEvent() takes them off in the same order. Font and icon are derived
 * again on each use, so they follow the widget's current font and pixel ratio. The pressed and
 * disabled looks come from Pressable's state.
 */
#include "mybutton.h"

#include "fonts.h"
#include "pixmaps.h"
#include "roundedpanel.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int iconWidth = 24;
constexpr int iconGap = 6;
constexpr qreal pressedOpacity = 0.8;
} // namespace

MyButton::MyButton(const QString &title, std::function<void()> action, const MyButtonOptions &options,
                   QWidget *parent)
    : Pressable(std::move(action), parent), m_options(options)
{
    setText(title);
    setTapEnabled(!options.disabled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The options give the size of the filled box, so the margin is added for the widget: a width
    // of 100 with side margins of 4 fixes it at 108.
    if (options.width)
        setFixedWidth(*options.width + options.margin.left() + options.margin.right());
    if (options.height)
        setFixedHeight(*options.height + options.margin.top() + options.margin.bottom());
}

QFont MyButton::titleFont() const
{
    return Fonts::pixelFont(font(), m_options.fontSize);
}

QPixmap MyButton::iconPixmap() const
{
    if (m_options.icon.isEmpty())
        return {};
    QPixmap pixmap = Pixmaps::toWidth(m_options.icon, iconWidth, devicePixelRatioF());
    return m_options.iconColor ? Pixmaps::tinted(pixmap, *m_options.iconColor) : pixmap;
}

QSize MyButton::contentSize() const
{
    const QFontMetrics metrics(titleFont());
    int width = Fonts::textWidth(titleFont(), text());
    int height = metrics.height();
    if (!m_options.icon.isEmpty()) {
        const QPixmap icon = iconPixmap();
        // Counted even when the pixmap is null, as in paintEvent(), so the title's place does not
        // depend on the image.
        width += iconWidth + iconGap;
        // The pixmap's own height is in device pixels, twice the logical height at a ratio of 2;
        // layout needs the logical one.
        height = qMax(height, icon.isNull() ? 0 : qCeil(icon.deviceIndependentSize().height()));
    }
    return {width, height};
}

QSize MyButton::sizeHint() const
{
    const QSize content = contentSize();
    const QMargins &p = m_options.padding;
    const QMargins &m = m_options.margin;
    // A given size replaces content and padding together; only the margin still comes on top.
    const int boxWidth = m_options.width.value_or(content.width() + p.left() + p.right());
    const int boxHeight = m_options.height.value_or(content.height() + p.top() + p.bottom());
    return {boxWidth + m.left() + m.right(), boxHeight + m.top() + m.bottom()};
}

void MyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect box = rect().marginsRemoved(m_options.margin);
    QColor fill = m_options.background;
    if (isDown() || isDisabled())
        fill.setAlphaF(fill.alphaF() * pressedOpacity);
    painter.fillPath(roundedPath(box, CornerRadii::all(m_options.radius)), fill);

    const QRect content = box.marginsRemoved(m_options.padding);
    const QPixmap icon = iconPixmap();
    const int iconSpace = m_options.icon.isEmpty() ? 0 : iconWidth + iconGap;
    const QFontMetrics metrics(titleFont());
    // The icon keeps its space and the title gives way. In 100 of content width the icon takes 24
    // + 6 = 30, which leaves 70 for the title; a title 50 wide uses 80 in total and the group
    // starts 10 from the left.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, qMax(0, content.width() - iconSpace));
    const int used = iconSpace + metrics.horizontalAdvance(title);
    int x = content.left() + qMax(0, (content.width() - used) / 2);

    if (!icon.isNull()) {
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF(x, content.top() + (content.height() - size.height()) / 2), icon);
    }
    x += iconSpace;
    painter.setFont(titleFont());
    painter.setPen(m_options.textColor);
    // QRect::right() is the last column inside the rectangle, hence the + 1 for the remaining
    // width.
    painter.drawText(QRect(x, content.top(), content.right() - x + 1, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}
