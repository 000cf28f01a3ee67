/*
 * Paints a talk row from the model's roles and the row's rectangle. The background goes down
 * first, then the colour swatch at the left and the two time columns at the right, and the name is
 * elided into the space between. sizeHint() derives the height from the same title size that
 * paint() draws with, so the two must change together.
 */
#include "talkdelegate.h"

#include "manager.h"
#include "talklistmodel.h"
#include "ui/fonts.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/rowlistview.h"
#include "ui/rowmetrics.h"

#include <QPainter>

namespace {

using RowMetrics::lineHeight;
using RowMetrics::titleSize;
constexpr QMargins padding{12, 8, 12, 8};
constexpr int swatchSize = 12;
constexpr int detailSize = 12;
constexpr int detailGap = 16;
const QColor playingBackground{0xFFE3F2FD};

} // namespace

QSize TalkDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A title line of 20 pixels gives a row of 8 + 20 + 8 = 36.
    return {0, padding.top() + lineHeight(option.font, titleSize) + padding.bottom()};
}

void TalkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const bool playing = index.data(TalkListModel::PlayingRole).toBool();
    if (playing) {
        painter->fillRect(row, playingBackground);
        painter->fillRect(QRect(row.left(), row.top(), 3, row.height()), Palette::blue);
    }
    const QRect content = row.marginsRemoved(padding);
    // Kept as a fraction so that an odd height still centres the swatch: a content height of 21
    // puts the middle 10.5 below the top.
    const qreal middle = content.top() + content.height() / 2.0;

    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(TalkListModel::ColourRole).value<QColor>());
    painter->drawRoundedRect(QRectF(content.left(), middle - swatchSize / 2.0, swatchSize, swatchSize), 3, 3);
    const int titleLeft = content.left() + swatchSize + RowMetrics::leadingGap;

    // The time and the length sit in columns of their own, so rows line up down the list.
    const QFont detailFont = Fonts::pixelFont(option.font, detailSize);
    const QFontMetrics detailMetrics(detailFont);
    // Fixed samples give the widths, whatever the row's own text. With the content ending at 400,
    // a length width of 35 and a start width of 50, the length begins at 365, the start time at
    // 365 - 16 - 50 = 299, and the name must end by 283.
    const int lengthWidth = detailMetrics.horizontalAdvance(QStringLiteral("00:00"));
    const int startWidth = detailMetrics.horizontalAdvance(QStringLiteral("00:00:00"));
    const QRect lengthRect(content.right() + 1 - lengthWidth, content.top(), lengthWidth, content.height());
    const QRect startRect(lengthRect.left() - detailGap - startWidth, content.top(), startWidth,
                          content.height());
    painter->setFont(detailFont);
    painter->setPen(Palette::secondaryText);
    painter->drawText(startRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TalkListModel::StartRole).toString());
    painter->drawText(lengthRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(TalkListModel::LengthRole).toString());

    QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    // Set before the metrics are made, so that a bold name is elided by its own width.
    titleFont.setBold(playing);
    const QFontMetrics metrics(titleFont);
    const int available = qMax(0, startRect.left() - detailGap - titleLeft);
    const QString name = index.data().toString().replace(u'\n', u' ');
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    painter->drawText(QRect(titleLeft, content.top(), available, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(name, Qt::ElideRight, available));

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    RowListView::paintFocus(*painter, option);
    painter->restore();
}
