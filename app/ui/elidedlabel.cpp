/*
 * Shows a label's text as a single line, shortened to the current width each time it is painted.
 * Both sizeHint() and paintEvent() run the text through oneLine() first, so the measured line is
 * the drawn one, while text() keeps its original breaks.
 */
#include "elidedlabel.h"

#include "fonts.h"

#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, int size, const QColor &color, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Fonts::pixelFont(font(), size));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

namespace {

// Line breaks in a service text would otherwise start a second line.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

QSize ElidedLabel::sizeHint() const
{
    const QString line = oneLine(text());
    // Without breaks the base class already measures one line. Only a text that oneLine() changed
    // needs its own measurement, since QLabel would count the extra lines.
    if (line == text())
        return QLabel::sizeHint();
    // As the label measures a line: glyphs of a fallback font (Chinese) may make it taller.
    const QRect box = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::TextSingleLine, line);
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    return {box.width() + margins.left() + margins.right() + extra,
            box.height() + margins.top() + margins.bottom() + extra};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label as far as it must; the height stays that of the
    // full line.
    return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    const QString line = oneLine(text());
    painter.drawText(box, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(line, Qt::ElideRight, box.width()));
}
