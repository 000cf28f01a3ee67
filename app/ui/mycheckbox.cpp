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
}

QFont MyCheckBox::titleFont() const
{
    return Fonts::pixelFont(font(), m_options.fontSize);
}

QSize MyCheckBox::sizeHint() const
{
    const int textWidth = Fonts::textWidth(titleFont(), text());
    return {m_options.width.value_or(leftSpacing + squareSize + squareGap + textWidth), rowHeight};
}

void MyCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF square(leftSpacing, height() - squareSize, squareSize, squareSize);
    painter.fillPath(roundedPath(square, CornerRadii::all(2)), squareFill);
    painter.setPen(QPen(squareBorder, 1));
    painter.drawPath(roundedPath(square.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadii::all(2)));
    if (m_ticked) {
        const qreal inset = (squareSize - markSize) / 2.0;
        painter.fillRect(square.adjusted(inset, inset, -inset, -inset), Palette::blue);
    }

    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int x = leftSpacing + squareSize + squareGap;
    painter.setFont(font);
    painter.setPen(m_options.textColor);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, width() - x));
}
