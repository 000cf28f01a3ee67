/*
 * Holds the groups behind the group list and paints their rows. Next to the groups the model keeps
 * m_folded, the search texts of the group at the same position, prepared when a group or title is
 * set so that filtering need not fold them again. Both lists must change together, which
 * setGroups() and setTitle() see to. The delegate knows nothing of GROUP and draws from the
 * model's roles alone.
 */
#include "grouplistmodel.h"

#include "common.h"
#include "manager.h"
#include "textfiltermodel.h"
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

QStringList foldedTexts(const GROUP &group)
{
    // The id is added as digits, so a search can match a group by its number as well as by its
    // title.
    return {TextMatch::fold(group.title), QString::number(group.gid)};
}

} // namespace

GroupListModel::GroupListModel(QObject *parent) : QAbstractListModel(parent) {}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const GROUP &group = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return group.title;
    case IdRole:
        return group.gid;
    case SelectedRole:
        return group.selected;
    case NumberRole:
        // Counts positions in this model, so a filter in front does not renumber: the third group
        // stays 3 even when it is the only one shown.
        return index.row() + 1;
    case TextFilterModel::FoldedTextsRole:
        return m_folded.at(index.row());
    default:
        return {};
    }
}

void GroupListModel::setGroups(QList<GROUP> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    // Rebuilt inside the reset, so no view can ask for the folded texts of a row while the two
    // lists differ in length.
    m_folded.clear();
    m_folded.reserve(m_groups.size());
    for (const GROUP &group : std::as_const(m_groups))
        m_folded.append(foldedTexts(group));
    endResetModel();
}

std::optional<qsizetype> GroupListModel::positionOfGid(qint64 gid) const
{
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).gid == gid)
            return i;
    }
    return std::nullopt;
}

void GroupListModel::setSelected(qsizetype position, bool selected)
{
    // The position must be valid; it is not checked here. Returning early on an unchanged value
    // spares needless repaints when a caller clears a whole list of which one row was ticked.
    if (m_groups.at(position).selected == selected)
        return;
    m_groups[position].selected = selected;
    const QModelIndex row = index(int(position));
    Q_EMIT dataChanged(row, row, {SelectedRole});
}

void GroupListModel::setTitle(qsizetype position, const QString &title)
{
    m_groups[position].title = title;
    // Folded from the stored record, so the title has to be assigned first.
    m_folded[position] = foldedTexts(m_groups.at(position));
    const QModelIndex row = index(int(position));
    // The folded texts are named among the changed roles so that a filter listening for them can
    // judge the row again.
    Q_EMIT dataChanged(row, row, {Qt::DisplayRole, Qt::ToolTipRole, TextFilterModel::FoldedTextsRole});
}

GroupRowDelegate::GroupRowDelegate(bool arrow, QObject *parent) : QStyledItemDelegate(parent), m_arrow(arrow)
{
    // Scaled once for all rows instead of on each paint. It needs the application object, so a
    // delegate cannot be made before that exists.
    m_checkedIcon =
        Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, qApp->devicePixelRatio());
}

QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, rowHeight};
}

void GroupRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRect content = row.marginsRemoved(padding);
    // QRect::center() falls just short of the middle for even heights: a row of 48 starting at 0
    // gives 23, and the + 1 makes it 24.
    const int middle = row.center().y() + 1;
    painter->save();
    painter->drawPixmap(content.left(), content.top() + (content.height() - discSize) / 2,
                        numberDiscPixmap(index.data(GroupListModel::NumberRole).toInt()));
    painter->setRenderHint(QPainter::Antialiasing);
    const int titleLeft = content.left() + discSize + leadingGap;

    // Holds the first pixel past the free space. The tick and then the arrow each move it left,
    // and the title gets what remains.
    int right = content.right() + 1;
    if (index.data(GroupListModel::SelectedRole).toBool()) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    if (m_arrow) {
        const QPixmap &arrow = Common::rightArrow();
        const QSizeF size = arrow.deviceIndependentSize();
        // Rounded up, because at fractional display scales the arrow's width may not be whole and
        // the title must not run into it.
        right -= qCeil(size.width());
        painter->drawPixmap(QPointF(right, middle - size.height() / 2), arrow);
    }

    // Placed as the row widget's one-line label: its own height, centred in the row.
    const QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    const QFontMetrics metrics(titleFont);
    // Each line break becomes one space, since the title is measured and drawn as a single line.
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
