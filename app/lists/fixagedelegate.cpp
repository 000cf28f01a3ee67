/*
 * Draws a row in two lines, with the name and age above and the time and online state below. The
 * texts and the colours of the age and online state come from the model's roles, so nothing about
 * a fix is worked out here.
 */
#include "fixagedelegate.h"

#include "fixagemodel.h"
#include "manager.h"
#include "ui/fonts.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/rowlistview.h"

#include <QPainter>

QSize FixAgeDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, rowHeight};
}

void FixAgeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRect content = row.marginsRemoved({8, 6, 8, 6});
    // A 48 pixel row less its margins leaves 36, so each line gets 18. With an odd height the
    // lower line takes the spare pixel.
    const QRect upper(content.left(), content.top(), content.width(), content.height() / 2);
    const QRect lower(content.left(), upper.bottom() + 1, content.width(), content.height() - upper.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The age keeps its room; the name takes the rest and ends in an ellipsis.
    QFont ageFont = Fonts::pixelFont(option.font, 13);
    ageFont.setBold(true);
    const QString age = index.data(FixAgeModel::AgeRole).toString();
    const int ageWidth = Fonts::textWidth(ageFont, age);
    painter->setFont(ageFont);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(upper, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, age);

    const QFont nameFont = Fonts::pixelFont(option.font, 14);
    const int nameRoom = qMax(0, upper.width() - ageWidth - (ageWidth > 0 ? 8 : 0));
    painter->setFont(nameFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    painter->drawText(QRect(upper.left(), upper.top(), nameRoom, upper.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRoom));

    painter->setFont(Fonts::pixelFont(option.font, 12));
    painter->setPen(Palette::grey);
    painter->drawText(lower, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(FixAgeModel::TimeRole).toString());
    // For a device of unknown state the model gives an invalid colour, but its text is then empty
    // as well.
    painter->setPen(index.data(FixAgeModel::OnlineColourRole).value<QColor>());
    painter->drawText(lower, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(FixAgeModel::OnlineTextRole).toString());

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    // Comes after the divider so that the line does not cut through the focus mark.
    RowListView::paintFocus(*painter, option);
    painter->restore();
}
