/*
 * Measures and paints differently styled runs as one line. The size hint and the painting both
 * take their fonts from runFont(), so the measured width matches what is drawn. Painting moves a
 * running x from run to run and shortens text that exceeds the remaining width.
 */
#include "richtextlabel.h"

#include "fonts.h"

#include <QPainter>

RichTextLabel::RichTextLabel(const QList<RichTextElement> &runs, const QColor &defaultColor, int defaultSize,
                             QWidget *parent)
    : QWidget(parent), m_runs(runs), m_defaultColor(defaultColor), m_defaultSize(defaultSize)
{
    // The label may be squeezed below its hint but does not grow beyond it; its height is fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The runs are painted; assistive technology reads them as one text.
    QStringList texts;
    for (const RichTextElement &run : runs)
        texts.append(run.text);
    // Runs are joined without a separator, so spaces between words must be part of their texts.
    setAccessibleName(texts.join(QString()).simplified());
}

QFont RichTextLabel::runFont(const RichTextElement &run) const
{
    QFont font = Fonts::pixelFont(this->font(), run.fontSize.value_or(m_defaultSize));
    font.setWeight(QFont::Normal);
    return font;
}

QSize RichTextLabel::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const RichTextElement &run : m_runs) {
        const QFontMetrics metrics(runFont(run));
        width += Fonts::textWidth(runFont(run), run.text);
        height = qMax(height, metrics.height());
    }
    return {width, height};
}

QSize RichTextLabel::minimumSizeHint() const
{
    // A zero minimum width lets a layout narrow the label until its text is elided.
    return {0, sizeHint().height()};
}

void RichTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    int x = 0;
    for (const RichTextElement &run : m_runs) {
        const QFont font = runFont(run);
        const QFontMetrics metrics(font);
        // Each run may use only what the earlier ones left: after 70 of 100 pixels, the next is
        // elided to 30. The clamp avoids a negative width.
        const QString shown = metrics.elidedText(run.text, Qt::ElideRight, qMax(0, width() - x));
        painter.setFont(font);
        painter.setPen(run.color.value_or(m_defaultColor));
        painter.drawText(QRect(x, 0, width() - x, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += Fonts::textWidth(font, shown);
        if (x >= width())
            break;
    }
}
