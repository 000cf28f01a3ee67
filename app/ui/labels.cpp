/*
 * Builds ready-made labels: plain text in a given size and colour, and a number on a disc. The
 * disc is painted once into a pixmap, so the widget and rows painted without widgets share the
 * same picture.
 */
#include "labels.h"

#include "fonts.h"
#include "pixmaps.h"

#include <QLabel>
#include <QPainter>

QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::pixelFont(QFont(), size));
    QPalette palette = label->palette();
    // QLabel draws plain text in the WindowText role, so the colour needs no style sheet.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPixmap numberDiscPixmap(int number)
{
    QPixmap pixmap = Pixmaps::canvas(QSize(28, 28));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF795548));
    p.drawEllipse(QRectF(0, 0, 28, 28));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 28, 28), Qt::AlignCenter, QString::number(number));
    // Painting ends before the pixmap is handed out, so no painter still holds it as its device.
    p.end();
    return pixmap;
}

QLabel *numberDisc(int number, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(numberDiscPixmap(number));
    label->setFixedSize(28, 28);
    return label;
}
