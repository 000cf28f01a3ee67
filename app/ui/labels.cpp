#include "labels.h"

#include "fonts.h"

#include <QLabel>
#include <QPainter>

namespace {

void style(QLabel *label, int size, const QColor &color)
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::pixelFont(QFont(), size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QLabel *plainLabel(const QString &text, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    style(label, size, color);
    return label;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    // A line break in a service text would otherwise show as a glyph or break the one line.
    QString line = text();
    line.replace(u'\n', u' ');
    p.drawText(area, int(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
}

ElidedLabel *elidedLabel(const QString &text, int size, const QColor &color, QWidget *parent)
{
    auto *label = new ElidedLabel(text, parent);
    style(label, size, color);
    return label;
}

QLabel *numberDisc(int number, QWidget *parent)
{
    QPixmap pixmap(56, 56);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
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
    p.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(28, 28);
    return label;
}
