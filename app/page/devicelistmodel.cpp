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
#include "ui/rowmetrics.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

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

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(deviceOffset() + m_devices.size() + (m_nextPageRow ? 1 : 0));
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    switch (kindOf(index)) {
    case RowKind::SelectAll:
        return Messages::tr(QStringLiteral("selall"));
    case RowKind::NextPage:
        return Messages::tr(QStringLiteral("next_page"));
    case RowKind::Device:
        return m_devices.at(*devicePosition(index)).name;
    }
    return {};
}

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

QModelIndex DeviceListModel::indexOfDevice(qsizetype position) const
{
    return index(int(position + deviceOffset()));
}

std::optional<qsizetype> DeviceListModel::positionOfUid(qint64 uid) const
{
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).uid == uid)
            return i;
    }
    return std::nullopt;
}

void DeviceListModel::appendDevices(QList<POC_DEVICE> devices)
{
    if (devices.isEmpty())
        return;
    const int first = int(deviceOffset() + m_devices.size());
    beginInsertRows({}, first, first + int(devices.size()) - 1);
    m_devices.append(std::move(devices));
    endInsertRows();
}

void DeviceListModel::removeDevice(qsizetype position)
{
    const int row = int(position + deviceOffset());
    beginRemoveRows({}, row, row);
    m_devices.removeAt(position);
    endRemoveRows();
}

void DeviceListModel::clear()
{
    beginResetModel();
    m_devices = QList<POC_DEVICE>();
    endResetModel();
}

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

void DeviceListModel::setNextPageRow(bool shown)
{
    if (shown == m_nextPageRow)
        return;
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
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

DeviceRowDelegate::DeviceRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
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
    const auto *model = qobject_cast<const DeviceListModel *>(index.model());
    if (!model)
        return;
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (model->kindOf(index)) {
    case DeviceListModel::RowKind::SelectAll: {
        // The shared blue button, its content size, at the start of the row.
        const QFont font = sized(option.font, titleSize);
        const QString text = Messages::tr(QStringLiteral("selall"));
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
        const bool loading = model->look().nextPageLoading;
        painter->setFont(sized(option.font, titleSize));
        painter->setPen(loading ? Palette::grey : Palette::blue);
        painter->drawText(row, Qt::AlignCenter | Qt::TextSingleLine,
                          Messages::tr(loading ? QStringLiteral("loading") : QStringLiteral("next_page")));
        break;
    }
    case DeviceListModel::RowKind::Device:
        paintDevice(painter, row, option.font, model->device(*model->devicePosition(index)), model->look());
        break;
    }
    painter->restore();
}

void DeviceRowDelegate::paintDevice(QPainter *painter, const QRect &row, const QFont &base,
                                    const POC_DEVICE &device, const DeviceListModel::Look &look) const
{
    const QRect content = row.marginsRemoved(padding);
    const int middle = row.center().y() + 1;

    const QPixmap &leading = device.online ? m_onlineIcon : m_offlineIcon;
    const QSizeF leadingSize = leading.deviceIndependentSize();
    painter->drawPixmap(QPointF(content.left(), middle - leadingSize.height() / 2), leading);
    const int titleLeft = content.left() + qCeil(leadingSize.width()) + leadingGap;

    // The right end, from the edge inwards: selected mark (pickers only), then the check box (edit
    // mode, never in a picker) or the IMEI and arrow.
    int right = content.right() + 1;
    if (device.selected) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    const QFont detailFont = sized(base, detailSize);
    if (look.broadcastEdit) {
        const QRect box = broadcastBoxRect(row, base);
        MyCheckBox::paintBox(*painter, box, Messages::tr(QStringLiteral("broadcast")),
                             device.func_broadcast >= 1, detailFont, Palette::darkText);
        right = box.left();
    } else {
        if (look.arrow) {
            const QPixmap &arrow = Common::rightArrow();
            const QSizeF size = arrow.deviceIndependentSize();
            right -= qCeil(size.width());
            painter->drawPixmap(QPointF(right, middle - size.height() / 2), arrow);
        }
        const int width = Fonts::textWidth(detailFont, device.iccid);
        painter->setFont(detailFont);
        painter->setPen(Palette::grey);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, device.iccid);
        right -= width;
    }

    // The name takes what is left and ends in an ellipsis; the "new" mark stays right behind it.
    const bool isNew = !look.today.isEmpty() && device.reg_time.value_or(QString()) == look.today;
    const int imageSpace = isNew ? titleImageGap + qCeil(m_newIcon.deviceIndependentSize().width()) : 0;
    const QFont titleFont = sized(base, titleSize);
    const QFontMetrics metrics(titleFont);
    const int available = qMax(0, right - titleGap - titleLeft - imageSpace);
    const QString name = metrics.elidedText(device.name, Qt::ElideRight, available);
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

bool DeviceRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *devices = qobject_cast<const DeviceListModel *>(model);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const bool onBox = devices && devices->look().broadcastEdit && devices->devicePosition(index) &&
                       mouse->button() == Qt::LeftButton &&
                       broadcastBoxRect(option.rect, option.font).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedBox = onBox ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    const bool tapped = onBox && m_pressedBox == index;
    m_pressedBox = QPersistentModelIndex();
    if (tapped)
        Q_EMIT broadcastTapped(index);
    return false;
}
