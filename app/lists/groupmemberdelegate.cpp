/*
 * Draws a member row in one of two layouts, chosen by PrivilEditRole, and turns mouse events on it
 * into box clicks and watch taps. Painting and hit testing share their rectangles: privilGeometry
 * serves paintPrivil and boxAt, watchRect serves paintPlain and watchEvent, so a part that moves
 * stays clickable where it is drawn. Clicks on parts arrive through editorEvent, while the pressed
 * background follows the viewport's own events through eventFilter. sizeHint repeats the vertical
 * sums of the layouts and has to change with them.
 */
#include "groupmemberdelegate.h"

#include "groupmembermodel.h"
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
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

using RowMetrics::lineHeight;
using RowMetrics::markGap;
using RowMetrics::markSize;
using RowMetrics::titleSize;
constexpr QMargins padding{8, 10, 8, 10};
constexpr int pictureHeight = 24;
constexpr int detailSize = 12;
constexpr int onlineGap = 8;
constexpr int badgeSize = 10;
constexpr QMargins badgePadding{4, 1, 4, 1};
// Below the name: the gap to the box line, and the line's own top margin.
constexpr int subtitleGap = 2 + 6;
constexpr int boxSpacing = 4;
const QColor pressedBackground{0xFFEEEEEE};

} // namespace

// The position of an entry ties it to the rectangle of the same index in PrivilGeometry::boxes, so
// the painting order, the hit test and the bit reported by a click all follow this table.
const std::array<GroupMemberDelegate::PrivilBox, 5> GroupMemberDelegate::privilBoxes{{
    {Privil::HighPriority, "high_poc", "high_poc"},
    {Privil::NoListening, "no_listen", "no_listen"},
    {Privil::Mute, "mute", "mute"},
    {Privil::Gps, "gps", ""},
    {Privil::Record, "record", "record"},
}};

QString GroupMemberDelegate::boxTitle(const PrivilBox &box)
{
    // The key's first character is read to see whether it is empty, so an entry without a key
    // needs an empty string and not a null pointer.
    return *box.titleKey ? Messages::tr(QLatin1String(box.titleKey)) : QStringLiteral("GPS");
}

// Works in the coordinates of the row passed in. For a row at 0,0 that is 400 wide, the content
// runs from x 8 up to 392. With five boxes of 50 each, the last starts at 342, the first at 126,
// and the badge ends at 122.
GroupMemberDelegate::PrivilGeometry GroupMemberDelegate::privilGeometry(const QRect &row, const QFont &font)
{
    const QRect content = row.marginsRemoved(padding);
    PrivilGeometry geometry;
    const int titleHeight = lineHeight(font, titleSize);
    geometry.title = QRect(content.left(), content.top(), content.width(), titleHeight);

    // Laid out from the right edge inwards, as the row widget's line of boxes was.
    const int lineTop = geometry.title.bottom() + 1 + subtitleGap;
    const QFont boxFont = Fonts::pixelFont(font, detailSize);
    // QRect::right() is the last pixel inside the rectangle, so one more gives the edge from which
    // widths can be subtracted directly.
    int right = content.right() + 1;
    // The index is signed because the loop counts down past 0; an unsigned one would never fail
    // the test.
    for (qsizetype i = qsizetype(privilBoxes.size()) - 1; i >= 0; --i) {
        const int width = MyCheckBox::widthFor(boxTitle(privilBoxes.at(i)), boxFont);
        right -= width;
        geometry.boxes.at(i) = QRect(right, lineTop, width, MyCheckBox::boxHeight);
        right -= boxSpacing;
    }
    const QFont badgeFont = Fonts::pixelFont(font, badgeSize);
    // The badge is measured from the translated text, so its width follows the interface language.
    // It is measured for own devices too, although paintPrivil draws it just for those of another
    // account.
    const QRect badgeText =
        QFontMetrics(badgeFont).boundingRect(QRect(), Qt::TextSingleLine, GroupMemberModel::notMine());
    const int badgeWidth = badgeText.width() + badgePadding.left() + badgePadding.right();
    const int badgeHeight = badgeText.height() + badgePadding.top() + badgePadding.bottom();
    // The badge is centred against the taller of box and badge: with a line of 20 and a badge of
    // 16 it starts 2 below the top of the line. A badge taller than the boxes starts level with
    // them.
    const int line = qMax(MyCheckBox::boxHeight, badgeHeight);
    geometry.badge = QRect(right - badgeWidth, lineTop + (line - badgeHeight) / 2, badgeWidth, badgeHeight);
    return geometry;
}

// Needs a view that already has its viewport, as the event filter and the repaints go there. The
// pictures are scaled and tinted once here for the application's pixel ratio, so painting a row
// just copies them.
GroupMemberDelegate::GroupMemberDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), m_view(view), m_viewport(view->viewport())
{
    // A box whose period has ended says why over the box, not the row's name.
    setProperty("tipsByPart", true);
    const qreal ratio = qApp->devicePixelRatio();
    const QPixmap device = Pixmaps::toHeight(QStringLiteral(":/images/device.png"), pictureHeight, ratio);
    m_deviceIcon = Pixmaps::tinted(device, Palette::blue);
    m_offlineIcon = Pixmaps::tinted(device, Palette::lightGrey);
    m_checkedIcon = Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), markSize, ratio);
    m_viewport->installEventFilter(this);
    // Whether a chip is on is asked of WatchToggle and not of a model role, so a change of the
    // watch list brings no dataChanged; the whole viewport is repainted instead.
    connect(&WatchList::instance(), &WatchList::changed, this, [this] { m_viewport->update(); });
}

// Gives just a height, the width being left at 0. The edit layout stacks the name, the gap and the
// box line; the plain one puts everything on one line.
QSize GroupMemberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFont &font = option.font;
    if (index.data(GroupMemberModel::PrivilEditRole).toBool()) {
        const int boxLine = qMax(MyCheckBox::boxHeight,
                                 lineHeight(font, badgeSize) + badgePadding.top() + badgePadding.bottom());
        return {0, padding.top() + lineHeight(font, titleSize) + subtitleGap + boxLine + padding.bottom()};
    }
    // The tallest of the three parts sets the height: if neither text line is higher than the
    // picture's 24, the row is 10 + 24 + 10 = 44.
    const int line = std::max({pictureHeight, lineHeight(font, titleSize), lineHeight(font, detailSize)});
    return {0, padding.top() + line + padding.bottom()};
}

void GroupMemberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The painter is shared with the other rows, and the helpers below change its font, pen and
    // render hint, so its state is put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(GroupMemberModel::PrivilEditRole).toBool())
        paintPrivil(painter, option, index);
    else
        paintPlain(painter, option, index);
    const QRect row = option.rect;
    // The divider takes the last pixel line inside the row. It and the focus mark are drawn after
    // the content, so the pressed background cannot cover them.
    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    RowListView::paintFocus(*painter, option);
    painter->restore();
}

// Fills the row from the right edge inwards: tick, right-hand text, watch chip, online state. The
// variable right holds the edge still free after each step, and the name gets what is left between
// it and the picture. A part added or resized here moves everything to its left.
void GroupMemberDelegate::paintPlain(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QRect row = option.rect;
    if (m_pressedRow.isValid() && index == m_pressedRow)
        painter->fillRect(row, pressedBackground);
    const QRect content = row.marginsRemoved(padding);
    const qreal middle = content.top() + content.height() / 2.0;

    const bool online = index.data(GroupMemberModel::OnlineStateRole).toBool();
    const QPixmap &picture = online ? m_deviceIcon : m_offlineIcon;
    const QSizeF pictureSize = picture.deviceIndependentSize();
    painter->drawPixmap(QPointF(content.left(), middle - pictureSize.height() / 2), picture);
    // The picture's width in logical pixels can be a fraction on scaled screens; rounding up keeps
    // the name from starting over its last pixel.
    const int titleLeft = content.left() + qCeil(pictureSize.width()) + RowMetrics::leadingGap;

    int right = content.right() + 1;
    if (index.data(GroupMemberModel::SelectedRole).toBool()) {
        painter->drawPixmap(QPointF(right - markSize, middle - markSize / 2.0), m_checkedIcon);
        right -= markSize + markGap;
    }
    const QFont detailFont = Fonts::pixelFont(option.font, detailSize);
    const QString rightText = index.data(GroupMemberModel::RightTextRole).toString();
    // As wide as the label was, its text starting at the label's left.
    const int rightWidth =
        QFontMetrics(detailFont).boundingRect(QRect(), Qt::TextSingleLine, rightText).width();
    painter->setFont(detailFont);
    painter->setPen(Palette::secondaryText);
    painter->drawText(QRect(right - rightWidth, content.top(), rightWidth, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, rightText);
    right -= rightWidth;
    // watchRect works out the tick and the right-hand text again by itself, since the hit test has
    // no running edge to pass in. Its sums must match the steps above, or the chip would overlap
    // the text.
    const QRect watch = watchRect(row, option.font, index);
    WatchToggle::paintChip(
        *painter, watch, WatchToggle::What::Device,
        WatchToggle::isOn(WatchToggle::What::Device, index.data(GroupMemberModel::UidRole).toLongLong()),
        option.font);
    right = watch.left() - RowMetrics::leadingGap;

    // The online state in words, left of the IMEI, in its colour.
    const QString state = index.data(GroupMemberModel::OnlineTextRole).toString();
    const int stateWidth = Fonts::textWidth(detailFont, state);
    // Both gaps around the state are taken even when its text is empty, so the name then still
    // ends 16 before the chip's leading gap.
    right -= onlineGap;
    painter->setPen(index.data(GroupMemberModel::OnlineColourRole).value<QColor>());
    painter->drawText(QRect(right - stateWidth, content.top(), stateWidth, content.height()),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, state);
    right -= stateWidth + onlineGap;

    // Placed as the row widget's one-line label: its own height, centred in the row.
    const QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    const QFontMetrics metrics(titleFont);
    const QString name = index.data().toString().replace(u'\n', u' ');
    // In a narrow row the parts on the right can reach past the start of the name; the width then
    // becomes 0 instead of negative.
    const int available = qMax(0, right - titleLeft);
    const int titleHeight = metrics.boundingRect(QRect(), Qt::TextSingleLine, name).height();
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    painter->drawText(
        QRect(titleLeft, content.top() + (content.height() - titleHeight) / 2, available, titleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(name, Qt::ElideRight, available));
}

// Draws no pressed background and no watch chip, which belong to the plain layout; watchEvent
// likewise ignores the chip while the boxes show.
void GroupMemberDelegate::paintPrivil(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const PrivilGeometry geometry = privilGeometry(option.rect, option.font);
    const QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    const QString name = index.data().toString().replace(u'\n', u' ');
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(Manager::clrTitle));
    // At the top, as the label of a name without Chinese sat in the taller line.
    painter->drawText(geometry.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QFontMetrics(titleFont).elidedText(name, Qt::ElideRight, geometry.title.width()));

    // For an own device the badge's place simply stays empty; the boxes are laid out before it and
    // do not move.
    if (!index.data(GroupMemberModel::MineRole).toBool()) {
        painter->fillPath(roundedPath(geometry.badge, CornerRadii::all(3)), Palette::blue);
        painter->setFont(Fonts::pixelFont(option.font, badgeSize));
        painter->setPen(Qt::white);
        painter->drawText(geometry.badge.marginsRemoved(badgePadding),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, GroupMemberModel::notMine());
    }

    const qint64 privil = index.data(GroupMemberModel::PrivilRole).toLongLong();
    const QFont boxFont = Fonts::pixelFont(option.font, detailSize);
    // A box whose period has ended reads as disabled, its title greyed; its tooltip says why.
    const qint64 locked = index.data(GroupMemberModel::LockedPrivilRole).toLongLong();
    // Tick and lock are separate bit masks tested against the same bit, so a locked box can still
    // show its tick. If locked holds just the GPS bit, that one title is greyed and the other four
    // stay dark.
    for (size_t i = 0; i < privilBoxes.size(); ++i) {
        const bool off = (locked & privilBoxes.at(i).bit) != 0;
        MyCheckBox::paintBox(*painter, geometry.boxes.at(i), boxTitle(privilBoxes.at(i)),
                             (privil & privilBoxes.at(i).bit) != 0, boxFont,
                             off ? Palette::grey : Palette::darkText);
    }
}

// Answers just for a locked box. Anything else returns false without asking the base class, which
// would show the name from ToolTipRole over the row.
bool GroupMemberDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.data(GroupMemberModel::PrivilEditRole).toBool()) {
        const std::optional<qint64> bit = boxAt(option.rect, option.font, event->pos());
        if (bit && (index.data(GroupMemberModel::LockedPrivilRole).toLongLong() & *bit) != 0) {
            QToolTip::showText(event->globalPos(), Messages::tr(QStringLiteral("gen_icode_p6")),
                               view->viewport(), option.rect);
            return true;
        }
    }
    return false;
}

// The point must be in the same coordinates as the row, which for mouse and help events are the
// viewport's. A point on the name, the badge or in the gap of 4 between two boxes gives nothing.
std::optional<qint64> GroupMemberDelegate::boxAt(const QRect &row, const QFont &font, const QPoint &point)
{
    const PrivilGeometry geometry = privilGeometry(row, font);
    for (size_t i = 0; i < privilBoxes.size(); ++i) {
        if (geometry.boxes.at(i).contains(point))
            return privilBoxes.at(i).bit;
    }
    return std::nullopt;
}

QRect GroupMemberDelegate::watchRect(const QRect &row, const QFont &font, const QModelIndex &index)
{
    const QRect content = row.marginsRemoved(padding);
    int right = content.right() + 1;
    if (index.data(GroupMemberModel::SelectedRole).toBool())
        right -= markSize + markGap;
    const QFont detailFont = Fonts::pixelFont(font, detailSize);
    right -=
        QFontMetrics(detailFont)
            .boundingRect(QRect(), Qt::TextSingleLine, index.data(GroupMemberModel::RightTextRole).toString())
            .width();
    // The chip's size depends on whether the watch is on, so the rectangle must be worked out
    // afresh for each paint and each event and not kept across a toggle.
    const bool on =
        WatchToggle::isOn(WatchToggle::What::Device, index.data(GroupMemberModel::UidRole).toLongLong());
    const QSize chip = WatchToggle::chipSize(font, WatchToggle::What::Device, on);
    // QRect::center() rounds down for an even height, which the added 1 makes up for. In a row
    // from 0 with height 44 the centre is 21, so a chip of 20 starts at 12 and leaves 12 free
    // above and below.
    return {right - RowMetrics::leadingGap - chip.width(), row.center().y() - chip.height() / 2 + 1,
            chip.width(), chip.height()};
}

// A tap on a member's chip starts or ends the device's watch, and selects nothing.
bool GroupMemberDelegate::watchEvent(QEvent *event, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // The cast holds because editorEvent lets just mouse presses and releases through to here.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const bool onChip = mouse->button() == Qt::LeftButton &&
                        !index.data(GroupMemberModel::PrivilEditRole).toBool() &&
                        watchRect(option.rect, option.font, index).contains(mouse->position().toPoint());
    // Events off the chip are passed on as well, with onChip false, so that the tap tracker sees
    // both the press and the release wherever they fall.
    return m_watchTap.handle(event, index, onChip, WatchToggle::What::Device,
                             index.data(GroupMemberModel::UidRole).toLongLong(), index.data().toString());
}

// Returns false on every path, so the view goes on with its own handling of the click. Results
// leave through privilTapped and takeWatchTap instead. The watch chip is asked first, and an event
// it takes never reaches the boxes.
bool GroupMemberDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    if (watchEvent(event, option, index))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    std::optional<qint64> bit;
    if (mouse->button() == Qt::LeftButton && index.data(GroupMemberModel::PrivilEditRole).toBool())
        bit = boxAt(option.rect, option.font, mouse->position().toPoint());
    // A box clicks as a button does: pressed and released on the same box.
    if (event->type() == QEvent::MouseButtonPress) {
        // Each press that gets here replaces what was remembered, and one that hits no box clears
        // it, so a later release cannot pair with an older press. The persistent index follows the
        // row if the list shifts before the release.
        m_pressedBoxRow = bit ? QPersistentModelIndex(index) : QPersistentModelIndex();
        m_pressedBit = bit.value_or(0);
        return false;
    }
    // A press on Mute released on Record gives another bit, and one released on another row gives
    // another index; neither counts. The lock plays no part here, so a click on a greyed box is
    // emitted too.
    const bool tapped = bit && m_pressedBoxRow == index && m_pressedBit == *bit;
    // The press is forgotten before the signal goes out, so whatever a receiver does to the model
    // meets no half-finished click.
    m_pressedBoxRow = QPersistentModelIndex();
    if (tapped)
        Q_EMIT privilTapped(index, *bit);
    return false;
}

void GroupMemberDelegate::setPressedRow(const QModelIndex &index)
{
    if (m_pressedRow == index)
        return;
    // The old row is asked to repaint while m_pressedRow still names it; once overwritten, nothing
    // would know which row has to lose its background.
    if (m_pressedRow.isValid())
        m_view->update(m_pressedRow);
    m_pressedRow = index;
    if (index.isValid())
        m_view->update(index);
}

bool GroupMemberDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The base class filters editors; the viewport is none. Compared by address only: the viewport
    // also reports while the view around it is being destroyed.
    if (watched != m_viewport)
        return QStyledItemDelegate::eventFilter(watched, event);
    // A press below the last row gives an invalid index, which clears the pressed row. A release
    // of any button, or the pointer leaving the viewport, clears it as well.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            setPressedRow(m_view->indexAt(mouse->position().toPoint()));
    } else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
        setPressedRow({});
    }
    // The event is just observed: returning false lets the view receive it and do its own
    // selecting and clicking.
    return false;
}
