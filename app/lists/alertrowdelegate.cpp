/*
 * Paints an alert row and turns a click on its button into acknowledgeTapped. paint() and
 * editorEvent() both get the button's place from acknowledgeRect(), so the spot that is drawn is
 * the spot that answers. A press stores the row's index, the release compares against it, and the
 * result waits in m_buttonTapped for the row's click handler. The model is only read here;
 * acknowledging is left to the receiver of the signal.
 */
#include "alertrowdelegate.h"

#include "alertlistmodel.h"
#include "messages.h"
#include "ui/fonts.h"
#include "ui/mydivider.h"
#include "ui/palette.h"
#include "ui/roundedpanel.h"
#include "ui/rowlistview.h"
#include "ui/rowmetrics.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>

namespace {

using namespace RowMetrics;
constexpr int detailSize = 12;
constexpr int markWidth = 4;
const QColor green{0xFF43A047};

// The return after the switch serves a number outside the enum, which is possible because paint()
// casts the kind from a plain int.
QColor colourOf(Alert::Kind kind)
{
    switch (kind) {
    case Alert::Kind::WentOffline:
    case Alert::Kind::Unconfirmed:
        return Palette::red;
    case Alert::Kind::CameBack:
        return green;
    case Alert::Kind::FixStale:
        return Palette::amber;
    case Alert::Kind::WatchEnded:
        return Palette::grey;
    }
    return Palette::grey;
}

// The day is compared after conversion to local time, so "today" follows the operator's clock.
// Today's alerts show seconds; older ones give them up for the date.
QString timeText(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm:ss"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

QSize AlertRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, rowHeight};
}

QRect AlertRowDelegate::acknowledgeRect(const QRect &row, const QFont &font)
{
    const QFont f = Fonts::pixelFont(font, detailSize);
    // The width follows the translated text, with 10 pixels on either side: a text of 60 gives a
    // button of 80.
    const int width = Fonts::textWidth(f, Messages::tr(QStringLiteral("ack"))) + 20;
    // QRect::right() is left + width - 1, so the 1 restores the true edge: a row 400 wide at 0 has
    // right() 399. The height of 26 is split around the centre by the 13.
    return {row.right() + 1 - padding.right() - 8 - width, row.center().y() - 13, width, 26};
}

void AlertRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRect content = row.marginsRemoved(padding);
    const auto kind = Alert::Kind(index.data(AlertListModel::KindRole).toInt());
    const bool acknowledged = index.data(AlertListModel::AcknowledgedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(row, acknowledged ? QColor(0xFFFAFAFA) : QColor(Qt::white));

    // An acknowledged row keeps its kind's colour, only fainter: alpha 90 of 255.
    QColor mark = colourOf(kind);
    if (acknowledged)
        mark.setAlpha(90);
    painter->fillPath(roundedPath(QRectF(content.left(), content.top() + 2, markWidth, content.height() - 4),
                                  CornerRadii::all(2)),
                      mark);

    // Right end: the button or the acknowledged note, then the time to its left.
    const QFont detail = Fonts::pixelFont(option.font, detailSize);
    // The running right edge, starting where acknowledgeRect() ends its button. Each piece drawn
    // moves it left by its width and a gap, and what remains is the limit for the subject and the
    // line below.
    int right = content.right() + 1 - 8;
    painter->setFont(detail);
    if (!acknowledged) {
        const QRect button = acknowledgeRect(row, option.font);
        painter->fillPath(roundedPath(button, CornerRadii::all(6)), Palette::blue);
        painter->setPen(Qt::white);
        painter->drawText(button, Qt::AlignCenter | Qt::TextSingleLine, Messages::tr(QStringLiteral("ack")));
        right = button.left() - 12;
    } else {
        const QString done = Messages::tr(QStringLiteral("acknowledged"));
        const int width = Fonts::textWidth(detail, done);
        painter->setPen(Palette::grey);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, done);
        right -= width + 12;
    }
    const QString time = timeText(index.data(AlertListModel::LastRole).toDateTime());
    const int timeWidth = Fonts::textWidth(detail, time);
    painter->setPen(Palette::secondaryText);
    painter->drawText(QRect(right - timeWidth, row.top(), timeWidth, row.height()),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, time);
    right -= timeWidth + 16;

    const int left = content.left() + markWidth + leadingGap;
    const int lineHeight = content.height() / 2;
    QFont titleFont = Fonts::pixelFont(option.font, titleSize);
    titleFont.setBold(!acknowledged);
    const int count = index.data(AlertListModel::CountRole).toInt();
    // A single occurrence gets no chip and takes no width for one.
    const QString countText = count > 1 ? QStringLiteral("×%1").arg(count) : QString();
    const int countWidth = countText.isEmpty() ? 0 : Fonts::textWidth(detail, countText) + 14;
    // The chip's width is taken off before the subject is shortened, so a long subject cannot push
    // the count out: with 300 pixels free and a chip of 40, the subject gets 300 - 40 - 8 = 252. A
    // very narrow row would give a negative width, hence the qMax.
    const QString subject =
        QFontMetrics(titleFont).elidedText(index.data(AlertListModel::SubjectRole).toString(), Qt::ElideRight,
                                           qMax(0, right - left - countWidth - 8));
    // Measured after shortening, so the chip sits right behind the text that is really shown.
    const int subjectWidth = Fonts::textWidth(titleFont, subject);
    painter->setFont(titleFont);
    painter->setPen(acknowledged ? Palette::secondaryText : Palette::darkText);
    painter->drawText(QRect(left, content.top(), subjectWidth + 1, lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subject);
    if (count > 1) {
        const QRect chip(left + subjectWidth + 8, content.top() + (lineHeight - 18) / 2, countWidth, 18);
        painter->fillPath(roundedPath(chip, CornerRadii::all(9)),
                          acknowledged ? Palette::grey : Palette::red);
        painter->setFont(detail);
        painter->setPen(Qt::white);
        painter->drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, countText);
    }
    const QString what = AlertListModel::kindText(kind) + QStringLiteral(" · ") +
                         index.data(AlertListModel::TextRole).toString();
    painter->setFont(detail);
    painter->setPen(Palette::secondaryText);
    painter->drawText(QRect(left, content.top() + lineHeight, qMax(0, right - left), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(detail).elidedText(what, Qt::ElideRight, qMax(0, right - left)));

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    // Painted after the background, mark and texts, so none of them covers the focus.
    RowListView::paintFocus(*painter, option);
    painter->restore();
}

bool AlertRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Every path returns false, so the view goes on to handle the mouse event itself and the row's
    // click still comes; takeButtonTap() lets its handler tell the two apart.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // An acknowledged row has no button, so a click in that place counts as one on the row.
    const bool onButton = !index.data(AlertListModel::AcknowledgedRole).toBool() &&
                          mouse->button() == Qt::LeftButton &&
                          acknowledgeRect(option.rect, option.font).contains(mouse->position().toPoint());
    if (event->type() == QEvent::MouseButtonPress) {
        // A persistent index follows its entry when a new alert arrives between press and release:
        // a press on row 2 then refers to row 3. A press elsewhere clears what an earlier one
        // left.
        m_pressed = onButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    // Both ends of the click must be on the button of the same entry; dragging on or off it does
    // nothing.
    const bool tapped = onButton && m_pressed == index;
    m_pressed = QPersistentModelIndex();
    // Written at every release, so a tap that no handler took does not linger into the next click.
    m_buttonTapped = tapped;
    if (tapped)
        Q_EMIT acknowledgeTapped(index);
    return false;
}
