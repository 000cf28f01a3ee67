#include "labels.h"

#include "fonts.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::pixelFont(QFont(), size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
