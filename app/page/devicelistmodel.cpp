/*
 * Holds the paged device list as plain records, narrows it by search text and online state, and
 * paints its rows. The model maps view rows to device positions by an offset that depends on the
 * optional first row, and brackets row changes with the begin and end calls of Qt's model API, so
 * views and the filter stay in step. The filter asks the model directly for device data, while the
 * delegate reads what it paints through roles, which lets it work on the filter's indexes too.
 * Taps on a row's check box leave the delegate as a signal; the delegate changes no data itself.
 */
#include "devicelistmodel.h"

#include "common.h"
#include "manager.h"
#include "messages.h"
#include "ui/fonts.h"
#include "ui/mycheckbox.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/roundedpanel.h"
#include "ui/rowlistview.h"
#include "ui/rowmetrics.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>

namespace {

using namespace RowMetrics;
constexpr int titleImageGap = 5;
constexpr int titleGap = 8;
constexpr int detailSize = 12;
const QColor blueGrey{0xFF607D8B};

QFont sized(const QFont &base, int size)
{
    return Fonts::pixelFont(base, size);
}

} // namespace

DeviceListModel::DeviceListModel(QObject *parent) : QAbstractListModel(parent) {}

// The list is flat, so a valid parent has no children. With "Select All", 20 devices and "Next
// Page" the count is 1 + 20 + 1 = 22.
int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(deviceOffset() + m_devices.size() + (m_nextPageRow ? 1 : 0));
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The two extra rows are answered first, because they have no record behind them. After that
    // the row must be a device, which is what makes dereferencing devicePosition() below valid.
    const RowKind kind = kindOf(index);
    if (role == KindRole)
        return int(kind);
    // Every other role gives an empty QVariant, which the delegate reads as false. That is why
    // this row never counts as a check box row.
    if (kind == RowKind::SelectAll)
        return role == Qt::DisplayRole || role == Qt::ToolTipRole
                   ? Messages::tr(m_selectAllNarrowed ? QStringLiteral("selall_shown")
                                                      : QStringLiteral("selall"))
                   : QVariant();
    if (kind == RowKind::NextPage) {
        if (role == LoadingRole)
            return m_look.nextPageLoading;
        return role == Qt::DisplayRole || role == Qt::ToolTipRole
                   ? Messages::tr(m_look.nextPageLoading ? QStringLiteral("loading")
                                                         : QStringLiteral("next_page"))
                   : QVariant();
    }
    const POC_DEVICE &device = m_devices.at(*devicePosition(index));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return device.name;
    case UidRole:
        return device.uid;
    case IccidRole:
        return device.iccid;
    case OnlineRole:
        return device.online;
    case SelectedRole:
        return device.selected;
    case NewRole:
        // A device without reg_time compares as an empty string. The check on today keeps such
        // devices from being marked new while no date has been set.
        return !m_look.today.isEmpty() && device.reg_time.value_or(QString()) == m_look.today;
    case BroadcastRole:
        // The value is a number, not a flag: 1 and above show as ticked, 0 and below as clear.
        return device.func_broadcast >= 1;
    case BroadcastEditRole:
        return m_look.broadcastEdit;
    case ArrowRole:
        return m_look.arrow;
    }
    return {};
}

// The extra rows are recognised by their place alone: row 0 and the last row, each only while its
// flag is set. An invalid index has row -1 and comes out as Device, so callers have to test
// validity themselves.
DeviceListModel::RowKind DeviceListModel::kindOf(const QModelIndex &index) const
{
    if (m_selectAllRow && index.row() == 0)
        return RowKind::SelectAll;
    if (m_nextPageRow && index.row() == rowCount() - 1)
        return RowKind::NextPage;
    return RowKind::Device;
}

std::optional<qsizetype> DeviceListModel::devicePosition(const QModelIndex &index) const
{
    if (!index.isValid() || kindOf(index) != RowKind::Device)
        return std::nullopt;
    return index.row() - deviceOffset();
}

// The inverse of devicePosition(): position 0 is row 1 while "Select All" is shown, otherwise row
// 0.
QModelIndex DeviceListModel::indexOfDevice(qsizetype position) const
{
    return index(int(position + deviceOffset()));
}

// A linear scan that returns the first match. Positions shift when devices are removed, so a
// result is good only until the next removal.
std::optional<qsizetype> DeviceListModel::positionOfUid(qint64 uid) const
{
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).uid == uid)
            return i;
    }
    return std::nullopt;
}

// New devices go behind the existing ones and ahead of "Next Page". With "Select All" and 40
// devices, a page of 20 becomes rows 41 to 60, and "Next Page" moves from 41 to 61.
void DeviceListModel::appendDevices(QList<POC_DEVICE> devices)
{
    // An empty page would announce a range whose last row lies before its first, which
    // beginInsertRows() does not allow.
    if (devices.isEmpty())
        return;
    const int first = int(deviceOffset() + m_devices.size());
    beginInsertRows({}, first, first + int(devices.size()) - 1);
    // m_folded runs parallel to m_devices, one entry per position. Both must be complete before
    // endInsertRows(), since the filter reacts to that by calling matches() on the new rows.
    m_folded.reserve(m_folded.size() + devices.size());
    for (const POC_DEVICE &device : std::as_const(devices))
        m_folded.append(folded(device));
    m_devices.append(std::move(devices));
    endInsertRows();
}

// The position must be that of an existing device. Both lists lose the same entry, otherwise every
// later device would be searched by its neighbour's texts.
void DeviceListModel::removeDevice(qsizetype position)
{
    const int row = int(position + deviceOffset());
    beginRemoveRows({}, row, row);
    m_devices.removeAt(position);
    m_folded.removeAt(position);
    endRemoveRows();
}

void DeviceListModel::clear()
{
    beginResetModel();
    // Fresh lists are assigned because QList::clear() would keep the allocated capacity. The flags
    // of the two extra rows are left as they are.
    m_devices = QList<POC_DEVICE>();
    m_folded = QList<SearchTexts>();
    endResetModel();
}

DeviceListModel::SearchTexts DeviceListModel::folded(const POC_DEVICE &device)
{
    return {TextMatch::fold(device.name), TextMatch::fold(device.iccid)};
}

// matches() reads the stored folded texts, not the record, so a changed name or iccid has to be
// folded again. The comparison with before spares that work for changes that touch neither.
void DeviceListModel::refold(qsizetype position, const SearchTexts &before)
{
    if (searchTexts(position) != before)
        m_folded[position] = folded(m_devices.at(position));
}

bool DeviceListModel::matches(qsizetype position, const TextMatch::Query &query) const
{
    const SearchTexts &texts = m_folded.at(position);
    if (query.matches(texts.name) || query.matches(texts.iccid))
        return true;
    // The uid's digits on the stack: no text kept per device, none made per keystroke.
    char digits[24];
    // A qint64 needs at most 20 characters with its sign, so 24 are enough. to_chars() writes no
    // terminator, hence the length from written.ptr: uid 1024 gives 4. The copy widens the digits
    // to the UTF-16 that QStringView expects.
    const auto written = std::to_chars(digits, digits + sizeof digits, m_devices.at(position).uid);
    char16_t uid[sizeof digits];
    const qsizetype length = written.ptr - digits;
    std::copy(digits, written.ptr, uid);
    return query.matches(QStringView(uid, length));
}

// The flag flips between the begin and end calls because deviceOffset() depends on it: from that
// moment every device sits one row lower or higher. A repeated call returns early, since
// announcing a row that is already there would corrupt the views' row counts.
void DeviceListModel::setSelectAllRow(bool shown)
{
    if (shown == m_selectAllRow)
        return;
    if (shown) {
        beginInsertRows({}, 0, 0);
        m_selectAllRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_selectAllRow = false;
        endRemoveRows();
    }
}

void DeviceListModel::setSelectAllNarrowed(bool narrowed)
{
    if (narrowed == m_selectAllNarrowed)
        return;
    m_selectAllNarrowed = narrowed;
    // Only the label depends on this, so one row is repainted, and none while the row is hidden.
    if (m_selectAllRow)
        Q_EMIT dataChanged(index(0), index(0));
}

void DeviceListModel::setNextPageRow(bool shown)
{
    if (shown == m_nextPageRow)
        return;
    // The row right behind the last device, for insertion and removal alike: with "Select All" and
    // 20 devices it is row 21.
    const int row = int(deviceOffset() + m_devices.size());
    if (shown) {
        beginInsertRows({}, row, row);
        m_nextPageRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_nextPageRow = false;
        endRemoveRows();
    }
}

void DeviceListModel::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    repaintAll();
}

void DeviceListModel::repaintAll()
{
    // An empty model has no valid first and last index to report.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

DeviceFilterModel::DeviceFilterModel(DeviceListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

void DeviceFilterModel::setQuery(const QString &text)
{
    TextMatch::Query query(text);
    // Comparing folded texts skips the refiltering of thousands of rows when an edit makes no
    // difference to the search.
    if (query.folded() == m_query.folded())
        return;
    m_query = std::move(query);
    invalidate();
}

void DeviceFilterModel::setOnlineOnly(bool onlineOnly)
{
    if (onlineOnly == m_onlineOnly)
        return;
    m_onlineOnly = onlineOnly;
    invalidate();
}

// filterAcceptsRow() lets the extra rows through, so they can only be the first and last rows
// here. The second test needs more than one row so that a lone extra row isn't subtracted twice:
// "Select All" alone gives 1 - 1 = 0.
int DeviceFilterModel::deviceRowCount() const
{
    int others = 0;
    const int rows = rowCount();
    if (rows > 0 && index(0, 0).data(DeviceListModel::KindRole) != int(DeviceListModel::RowKind::Device))
        ++others;
    if (rows > 1 &&
        index(rows - 1, 0).data(DeviceListModel::KindRole) != int(DeviceListModel::RowKind::Device))
        ++others;
    return rows - others;
}

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const std::optional<qsizetype> position = m_source->devicePosition(m_source->index(sourceRow));
    // Rows without a device position are the extra ones; they stay visible whatever the search or
    // online filter says.
    if (!position)
        return true;
    if (m_onlineOnly && !m_source->device(*position).online)
        return false;
    return m_query.isEmpty() || m_source->matches(*position, m_query);
}

DeviceRowDelegate::DeviceRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // The pictures are scaled and tinted once here, as paint() runs for each visible row. They are
    // made for the device pixel ratio, so the painting code measures them with
    // deviceIndependentSize().
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap device = Pixmaps::toHeight(QStringLiteral(":/images/device.png"), 24, ratio);
    m_onlineIcon = Pixmaps::tinted(device, blueGrey);
    m_offlineIcon = Pixmaps::tinted(device, Palette::lightGrey);
    m_newIcon = Pixmaps::toWidth(QStringLiteral(":/images/new.png"), 16, ratio);
    m_checkedIcon = Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, ratio);
}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, rowHeight};
}

// Used by both paintDevice() and editorEvent(), so the area that reacts is the one drawn. Both
// must pass the view's option font, because the width depends on it. QRect::right() is the last
// pixel inside, hence the + 1: a row of width 400 from 0 has its edge at 400, not 399.
QRect DeviceRowDelegate::broadcastBoxRect(const QRect &row, const QFont &font)
{
    const int width =
        MyCheckBox::widthFor(Messages::tr(QStringLiteral("broadcast")), sized(font, detailSize));
    return {row.right() + 1 - padding.right() - width, row.center().y() - MyCheckBox::boxHeight / 2 + 1,
            width, MyCheckBox::boxHeight};
}

void DeviceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (DeviceListModel::RowKind(index.data(DeviceListModel::KindRole).toInt())) {
    case DeviceListModel::RowKind::SelectAll: {
        // The shared blue button, its content size, at the start of the row.
        const QFont font = sized(option.font, titleSize);
        const QString text = index.data().toString();
        // The text gets 12 pixels of room on either side and 8 above and below.
        const QSize box(Fonts::textWidth(font, text) + 24, QFontMetrics(font).height() + 16);
        const QRect button(row.left() + padding.left(), row.center().y() - box.height() / 2 + 1, box.width(),
                           box.height());
        painter->fillPath(roundedPath(button, CornerRadii::all(6)), Palette::blue);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(button, Qt::AlignCenter | Qt::TextSingleLine, text);
        break;
    }
    case DeviceListModel::RowKind::NextPage: {
        const bool loading = index.data(DeviceListModel::LoadingRole).toBool();
        painter->setFont(sized(option.font, titleSize));
        painter->setPen(loading ? Palette::grey : Palette::blue);
        painter->drawText(row, Qt::AlignCenter | Qt::TextSingleLine, index.data().toString());
        break;
    }
    case DeviceListModel::RowKind::Device:
        paintDevice(painter, row, option.font, index);
        break;
    }
    RowListView::paintFocus(*painter, option);
    painter->restore();
}

void DeviceRowDelegate::paintDevice(QPainter *painter, const QRect &row, const QFont &base,
                                    const QModelIndex &index) const
{
    const QRect content = row.marginsRemoved(padding);
    // QRect::center() rounds down for even heights: a 44 pixel row from 0 gives 21, and the + 1
    // makes it the true middle, 22.
    const int middle = row.center().y() + 1;

    const QPixmap &leading = index.data(DeviceListModel::OnlineRole).toBool() ? m_onlineIcon : m_offlineIcon;
    const QSizeF leadingSize = leading.deviceIndependentSize();
    painter->drawPixmap(QPointF(content.left(), middle - leadingSize.height() / 2), leading);
    const int titleLeft = content.left() + qCeil(leadingSize.width()) + leadingGap;

    // The right end, from the edge inwards: selected mark (pickers only), then the check box (edit
    // mode, never in a picker) or the IMEI and arrow.
    int right = content.right() + 1;
    if (index.data(DeviceListModel::SelectedRole).toBool()) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    const QFont detailFont = sized(base, detailSize);
    if (index.data(DeviceListModel::BroadcastEditRole).toBool()) {
        const QRect box = broadcastBoxRect(row, base);
        MyCheckBox::paintBox(*painter, box, Messages::tr(QStringLiteral("broadcast")),
                             index.data(DeviceListModel::BroadcastRole).toBool(), detailFont,
                             Palette::darkText);
        right = box.left();
    } else {
        if (index.data(DeviceListModel::ArrowRole).toBool()) {
            const QPixmap &arrow = Common::rightArrow();
            const QSizeF size = arrow.deviceIndependentSize();
            right -= qCeil(size.width());
            painter->drawPixmap(QPointF(right, middle - size.height() / 2), arrow);
        }
        const QString iccid = index.data(DeviceListModel::IccidRole).toString();
        const int width = Fonts::textWidth(detailFont, iccid);
        painter->setFont(detailFont);
        painter->setPen(Palette::grey);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, iccid);
        right -= width;
    }

    // The name takes what is left and ends in an ellipsis; the "new" mark stays right behind it.
    const bool isNew = index.data(DeviceListModel::NewRole).toBool();
    const int imageSpace = isNew ? titleImageGap + qCeil(m_newIcon.deviceIndependentSize().width()) : 0;
    const QFont titleFont = sized(base, titleSize);
    const QFontMetrics metrics(titleFont);
    // With right at 300, titleLeft at 50 and a "new" mark 16 wide, the name gets 300 - 8 - 50 - 21
    // = 221 pixels. The lower bound of 0 covers rows too narrow for any name.
    const int available = qMax(0, right - titleGap - titleLeft - imageSpace);
    const QString name = metrics.elidedText(index.data().toString(), Qt::ElideRight, available);
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    const int nameWidth = qMin(available, Fonts::textWidth(titleFont, name));
    painter->drawText(QRect(titleLeft, row.top(), nameWidth + 1, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (isNew) {
        const QSizeF size = m_newIcon.deviceIndependentSize();
        painter->drawPixmap(QPointF(titleLeft + nameWidth + titleImageGap, middle - size.height() / 2),
                            m_newIcon);
    }

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
}

// A tap needs a left press and a release on the box of the same row. False is returned throughout,
// so the view goes on to handle the mouse event as usual.
bool DeviceRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const bool onBox = model && index.data(DeviceListModel::BroadcastEditRole).toBool() &&
                       mouse->button() == Qt::LeftButton &&
                       broadcastBoxRect(option.rect, option.font).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // Each press sets or clears this, so a press elsewhere cancels an earlier one. Being
        // persistent, the index follows its row when rows are inserted or removed before the
        // release, and turns invalid if the row itself goes.
        m_pressedBox = onBox ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    const bool tapped = onBox && m_pressedBox == index;
    // Cleared before the signal, so a receiver that changes the model finds no press pending.
    m_pressedBox = QPersistentModelIndex();
    if (tapped)
        Q_EMIT broadcastTapped(index);
    return false;
}
