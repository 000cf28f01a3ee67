/*
 * Draws a group row directly with the view's painter. The constructor scales the selected mark
 * once and paint() reuses it. Painting works inwards from both ends: the number disc has a fixed
 * place at the left, the mark and the arrow take space from the right edge, and the title is
 * elided into the width left between them.
 */
#include "grouprowdelegate.h"

#include "common.h"
#include "grouplistmodel.h"
#include "manager.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/rowlistview.h"
#include "ui/rowmetrics.h"

#include <QApplication>
#include <QPainter>

namespace {

using namespace RowMetrics;
constexpr int discSize = 28;

} // namespace

GroupRowDelegate::GroupRowDelegate(bool arrow, QObject *parent) : QStyledItemDelegate(parent), m_arrow(arrow)
{
    m_checkedIcon =
        Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, qApp->devicePixelRatio());
}

QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Width 0 asks for no particular width; the height is the same whatever the font or the data.
    return {0, rowHeight};
}

void GroupRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRect content = row.marginsRemoved(padding);
    // QRect::center() rounds down from an inclusive bottom: a row with top 0 and height 48 has
    // bottom 47 and centre 23, so 1 is added to reach the middle, 24.
    const int middle = row.center().y() + 1;
    painter->save();
    painter->drawPixmap(content.left(), content.top() + (content.height() - discSize) / 2,
                        numberDiscPixmap(index.data(GroupListModel::NumberRole).toInt()));
    painter->setRenderHint(QPainter::Antialiasing);
    const int titleLeft = content.left() + discSize + leadingGap;

    // One past the last pixel, since QRect::right() is inclusive. Each mark drawn moves it left,
    // so the title can't run under them.
    int right = content.right() + 1;
    if (index.data(GroupListModel::SelectedRole).toBool()) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    if (m_arrow) {
        const QPixmap &arrow = Common::rightArrow();
        const QSizeF size = arrow.deviceIndependentSize();
        right -= qCeil(size.width());
        painter->drawPixmap(QPointF(right, middle - size.height() / 2), arrow);
    }

    // Placed as the row widget's one-line label: its own height, centred in the row.
    const QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    const QFontMetrics metrics(titleFont);
    const QString text = index.data().toString().replace(u'\n', u' ');
    const int titleHeight = metrics.boundingRect(QRect(), Qt::TextSingleLine, text).height();
    const QString title = metrics.elidedText(text, Qt::ElideRight, qMax(0, right - titleLeft));
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    painter->drawText(QRect(titleLeft, content.top() + (content.height() - titleHeight) / 2,
                            qMax(0, right - titleLeft), titleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    RowListView::paintFocus(*painter, option);
    painter->restore();
}
