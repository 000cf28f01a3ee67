/*
 * Draws a tick square with a label to its right. The look lives in the static paintBox(), which
 * works from its arguments alone, so the widget's paintEvent() and item delegates get the same
 * picture; widthFor() adds up the same spacings that paintBox() uses. The tick changes only
 * through setTicked(), which repaints and tells accessibility clients.
 */
#include "mycheckbox.h"

#include "fonts.h"
#include "roundedpanel.h"

#include <QPainter>

namespace {
constexpr int rowHeight = 18;
constexpr int leftSpacing = 12;
constexpr int squareSize = 14;
constexpr int squareGap = 6;
constexpr int markSize = 8;
const QColor squareFill{0xFFEEEEEE};
const QColor squareBorder{0xFFBDBDBD};
} // namespace

MyCheckBox::MyCheckBox(const QString &title, bool ticked, std::function<void()> action,
                       const MyCheckBoxOptions &options, QWidget *parent)
    : Pressable(std::move(action), parent), m_options(options), m_ticked(ticked)
{
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    if (options.width)
        setFixedWidth(*options.width);
}

void MyCheckBox::setTicked(bool ticked)
{
    if (m_ticked == ticked)
        return;
    m_ticked = ticked;
    update();
    // This state marks which flag changed, not its new value. m_ticked is already updated, so a
    // client that asks in response gets the new tick.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QFont MyCheckBox::titleFont() const
{
    return Fonts::pixelFont(font(), m_options.fontSize);
}

QSize MyCheckBox::sizeHint() const
{
    return {m_options.width.value_or(widthFor(text(), titleFont())), rowHeight};
}

int MyCheckBox::widthFor(const QString &title, const QFont &font)
{
    // The fixed part is 12 + 14 + 6 = 32, so a title 50 wide needs 82.
    return leftSpacing + squareSize + squareGap + Fonts::textWidth(font, title);
}

void MyCheckBox::paintBox(QPainter &painter, const QRect &box, const QString &title, bool ticked,
                          const QFont &font, const QColor &textColor)
{
    // A delegate uses one painter for many rows, so the hint, pen and font set here must not leak
    // into the next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The square stands on the lower edge of the box. QRect::bottom() is the last row inside, so a
    // box from 0 with height 18 has bottom 17 and the square runs from 4 to 18.
    const QRectF square(box.left() + leftSpacing, box.bottom() + 1 - squareSize, squareSize, squareSize);
    painter.fillPath(roundedPath(square, CornerRadii::all(2)), squareFill);
    painter.setPen(QPen(squareBorder, 1));
    // A pen is centred on its path; the half-pixel inset keeps the 1-wide border inside the square
    // and on whole pixels.
    painter.drawPath(roundedPath(square.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadii::all(2)));
    if (ticked) {
        // (14 - 8) / 2 = 3 is left free on each side of the mark.
        const qreal inset = (squareSize - markSize) / 2.0;
        painter.fillRect(square.adjusted(inset, inset, -inset, -inset), Palette::blue);
    }

    const QFontMetrics metrics(font);
    const int x = box.left() + leftSpacing + squareSize + squareGap;
    // The text gets what remains to the right: in a box 100 wide starting at 0, x is 32 and 68 are
    // left.
    const QRect text(x, box.top(), box.right() + 1 - x, box.height());
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     metrics.elidedText(title, Qt::ElideRight, text.width()));
    painter.restore();
}

void MyCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBox(painter, rect(), text(), m_ticked, titleFont(), m_options.textColor);
}
