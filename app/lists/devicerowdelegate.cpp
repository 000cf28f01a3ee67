/*
 * Paints the list's rows from the model's roles and recognises taps on two things drawn inside
 * them, the watch chip and the broadcast check box. A device row is laid out from both ends: the
 * picture from the left, then the marks, details and online text from the right edge inwards, each
 * step lowering the right end for the next, until the name gets what remains. The places of the
 * chip and the box come from static functions that painting and hit testing share, so a change to
 * either place belongs there and nowhere else.
 */
#include "devicerowdelegate.h"

#include "common.h"
#include "devicelistmodel.h"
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
#include "ui/watchtoggle.h"
#include "watchlist.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

using namespace RowMetrics;
constexpr int titleImageGap = 5;
constexpr int titleGap = 8;
constexpr int detailSize = 12;
constexpr int statusGap = 12;
const QColor blueGrey{0xFF607D8B};

QFont sized(const QFont &base, int size)
{
    return Fonts::pixelFont(base, size);
}

} // namespace

DeviceRowDelegate::DeviceRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // The pictures are scaled once, for the ratio at construction. Painting therefore measures
    // them with deviceIndependentSize(), not with their pixel size.
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap device = Pixmaps::toHeight(QStringLiteral(":/images/device.png"), 24, ratio);
    // One picture in two tints tells online from offline.
    m_onlineIcon = Pixmaps::tinted(device, blueGrey);
    m_offlineIcon = Pixmaps::tinted(device, Palette::lightGrey);
    m_newIcon = Pixmaps::toWidth(QStringLiteral(":/images/new.png"), 16, ratio);
    m_checkedIcon = Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, ratio);
    // Whether a device is watched is not among the model's roles, so no dataChanged() reports it
    // and the whole viewport is repainted. This works only when the delegate's parent is the view
    // itself.
    connect(&WatchList::instance(), &WatchList::changed, this, [this] {
        if (auto *view = qobject_cast<QAbstractItemView *>(this->parent()))
            view->viewport()->update();
    });
}

QSize DeviceRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Only the height matters; a width of 0 makes no demand on the view.
    return {0, rowHeight};
}

QRect DeviceRowDelegate::broadcastBoxRect(const QRect &row, const QFont &font)
{
    // The box is as wide as its translated label needs, so its left edge moves with the language.
    const int width =
        MyCheckBox::widthFor(Messages::tr(QStringLiteral("broadcast")), sized(font, detailSize));
    // QRect::right() is the last pixel inside, hence the + 1: a row 300 wide from 0 has right()
    // 299 and its edge at 300. Likewise the centre of a 44 pixel row at 0 is 21, and + 1 gives the
    // true middle, 22.
    return {row.right() + 1 - padding.right() - width, row.center().y() - MyCheckBox::boxHeight / 2 + 1,
            width, MyCheckBox::boxHeight};
}

void DeviceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QRect row = option.rect;
    // The font, pen and render hint set below must not leak into whatever this painter draws next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (DeviceListModel::RowKind(index.data(DeviceListModel::KindRole).toInt())) {
    case DeviceListModel::RowKind::SelectAll: {
        // The shared blue button, its content size, at the start of the row.
        const QFont font = sized(option.font, titleSize);
        const QString text = index.data().toString();
        // The text is centred, so 24 and 16 leave 12 pixels at each side and 8 above and below.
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
    // Drawn after the content of whichever kind, so that the focus mark is not painted over.
    RowListView::paintFocus(*painter, option);
    painter->restore();
}

void DeviceRowDelegate::paintDevice(QPainter *painter, const QRect &row, const QFont &base,
                                    const QModelIndex &index) const
{
    const QRect content = row.marginsRemoved(padding);
    const int middle = row.center().y() + 1;
    // With select boxes the tick is shown at the left, and the selected mark at the right is left
    // out further down.
    const bool box = index.data(DeviceListModel::SelectBoxRole).toBool();
    int left = content.left();
    if (box) {
        const int side = MyCheckBox::boxHeight;
        MyCheckBox::paintBox(*painter, QRect(left, middle - side / 2, side, side), QString(),
                             index.data(DeviceListModel::SelectedRole).toBool(), sized(base, detailSize),
                             Palette::darkText);
        // The picture and the name both start from this value, so they move right together to make
        // room for the box.
        left += side + leadingGap;
    }

    const QPixmap &leading = index.data(DeviceListModel::OnlineRole).toBool() ? m_onlineIcon : m_offlineIcon;
    const QSizeF leadingSize = leading.deviceIndependentSize();
    painter->drawPixmap(QPointF(left, middle - leadingSize.height() / 2), leading);
    // Rounded up, so that a picture of fractional width does not reach into the gap before the
    // name.
    const int titleLeft = left + qCeil(leadingSize.width()) + leadingGap;

    // The right end, from the edge inwards: selected mark (pickers only), then the check box (edit
    // mode, never in a picker) or the IMEI and arrow.
    int right = content.right() + 1;
    if (!box && index.data(DeviceListModel::SelectedRole).toBool()) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    const QFont detailFont = sized(base, detailSize);
    // In edit mode the check box stands in for the arrow, the watch chip and the IMEI alike.
    // watchEvent() relies on this and ignores the chip then.
    if (index.data(DeviceListModel::BroadcastEditRole).toBool()) {
        // The box does not start from the running right end. Its place depends on the row and font
        // alone, which is all editorEvent() has when it tests a tap.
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
            // The chip is placed by watchRect(), not by the value just lowered for the arrow, and
            // the result replaces that value.
            right = paintWatch(painter, row, base, index);
        }
        const QString iccid = index.data(DeviceListModel::IccidRole).toString();
        const int width = Fonts::textWidth(detailFont, iccid);
        painter->setFont(detailFont);
        painter->setPen(Palette::grey);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, iccid);
        right -= width;
    }
    // An empty online text has no width, so just the gap is taken off.
    right = paintOnline(painter, row, right - statusGap, detailFont, index);

    // The name takes what is left and ends in an ellipsis; the "new" mark stays right behind it.
    const bool isNew = index.data(DeviceListModel::NewRole).toBool();
    // Reserved before the name is shortened, or a long name would push the mark into the online
    // text.
    const int imageSpace = isNew ? titleImageGap + qCeil(m_newIcon.deviceIndependentSize().width()) : 0;
    const QFont titleFont = sized(base, titleSize);
    const QFontMetrics metrics(titleFont);
    // In a very narrow row the parts on the right can leave less than nothing, and the name then
    // gets 0. With a right end of 200, a name starting at 50 and no mark, 200 - 8 - 50 leaves 142.
    const int available = qMax(0, right - titleGap - titleLeft - imageSpace);
    const QString name = metrics.elidedText(index.data().toString(), Qt::ElideRight, available);
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    // Measured after shortening, so the mark follows the text as drawn and not the room it was
    // offered.
    const int nameWidth = qMin(available, Fonts::textWidth(titleFont, name));
    painter->drawText(QRect(titleLeft, row.top(), nameWidth + 1, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (isNew) {
        const QSizeF size = m_newIcon.deviceIndependentSize();
        painter->drawPixmap(QPointF(titleLeft + nameWidth + titleImageGap, middle - size.height() / 2),
                            m_newIcon);
    }

    // bottom() is the last pixel line inside the row, so the divider stays within the row's own
    // area.
    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
}

// The online state in words, in its colour, ending at right; returns where it starts.
int DeviceRowDelegate::paintOnline(QPainter *painter, const QRect &row, int right, const QFont &font,
                                   const QModelIndex &index)
{
    const QString text = index.data(DeviceListModel::OnlineTextRole).toString();
    const int width = Fonts::textWidth(font, text);
    painter->setFont(font);
    painter->setPen(index.data(DeviceListModel::OnlineColourRole).value<QColor>());
    painter->drawText(QRect(right - width, row.top(), width, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return right - width;
}

QRect DeviceRowDelegate::watchRect(const QRect &row, const QFont &font, bool watching)
{
    // The chip's size depends on its state, so the caller must pass the present state to get the
    // rectangle as painted.
    const QSize chip = WatchToggle::chipSize(font, WatchToggle::What::Device, watching);
    // Counted inwards from the edge: the padding, the arrow and 4 pixels between arrow and chip.
    const int right =
        row.right() + 1 - padding.right() - qCeil(Common::rightArrow().deviceIndependentSize().width()) - 4;
    return {right - chip.width(), row.center().y() - chip.height() / 2 + 1, chip.width(), chip.height()};
}

int DeviceRowDelegate::paintWatch(QPainter *painter, const QRect &row, const QFont &base,
                                  const QModelIndex &index) const
{
    const bool on =
        WatchToggle::isOn(WatchToggle::What::Device, index.data(DeviceListModel::UidRole).toLongLong());
    const QRect chip = watchRect(row, base, on);
    WatchToggle::paintChip(*painter, chip, WatchToggle::What::Device, on, base);
    return chip.left() - titleGap;
}

// A tap on the chip of a management row starts or ends the device's watch.
bool DeviceRowDelegate::watchEvent(QEvent *event, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // The cast holds because editorEvent() lets only mouse presses and releases through to here.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const qint64 uid = index.data(DeviceListModel::UidRole).toLongLong();
    // These are the conditions under which paintDevice() draws the chip, so a row without one
    // cannot be tapped there.
    const bool onChip = index.data(DeviceListModel::ArrowRole).toBool() &&
                        !index.data(DeviceListModel::BroadcastEditRole).toBool() &&
                        mouse->button() == Qt::LeftButton &&
                        watchRect(option.rect, option.font, WatchToggle::isOn(WatchToggle::What::Device, uid))
                            .contains(mouse->position().toPoint());
    // Presses and releases beside the chip are handed on too, with onChip telling them apart.
    return m_watchTap.handle(event, index, onChip, WatchToggle::What::Device, uid, index.data().toString());
}

bool DeviceRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Every path returns false, so the view goes on with its own handling of the click; a tap on
    // the box is reported by the signal alone.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    if (watchEvent(event, option, index))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const bool onBox = model && index.data(DeviceListModel::BroadcastEditRole).toBool() &&
                       mouse->button() == Qt::LeftButton &&
                       broadcastBoxRect(option.rect, option.font).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A press elsewhere clears the memory, so a later release on a box finds nothing to match.
        // The persistent index follows its row if rows are inserted or removed before the release.
        m_pressedBox = onBox ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    // Pressing the box of one row and releasing on that of another is no tap.
    const bool tapped = onBox && m_pressedBox == index;
    // Forgotten before the signal goes out, so one press can yield one tap at most.
    m_pressedBox = QPersistentModelIndex();
    if (tapped)
        Q_EMIT broadcastTapped(index);
    return false;
}
