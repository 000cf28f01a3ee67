/*
 * Turns the raw times of GPS fixes into a list of ages that moves with the clock. The model keeps
 * the answers per device and one stored moment, m_now, and works ages out against that moment when
 * its data is asked for. A timer in the view drives tick(), which takes a new reading and
 * announces the rows that look different between the two readings; the delegate then fetches what
 * it paints through the model's roles. Rows are addressed by position, so setDevices() has to come
 * before setFix() and setNoFix(), which ignore positions outside the list.
 */
#include "fixagelist.h"

#include "manager.h"
#include "messages.h"
#include "ui/fonts.h"
#include "ui/mydivider.h"
#include "ui/palette.h"

#include <QKeyEvent>
#include <QPainter>

namespace FixAge {

qint64 seconds(qint64 fixTime, qint64 now)
{
    return now > fixTime ? now - fixTime : 0;
}

Level level(qint64 age)
{
    // Both bounds are exclusive: 120 s is still Fresh and 121 s Stale, 600 s is still Stale and
    // 601 s Old.
    if (age > 600)
        return Level::Old;
    return age > 120 ? Level::Stale : Level::Fresh;
}

QColor colour(Level level)
{
    switch (level) {
    case Level::Old:
        return Palette::red;
    case Level::Stale:
        return Palette::amber;
    case Level::Fresh:
        break;
    }
    return Palette::darkText;
}

QString text(qint64 age)
{
    // The divisions drop the remainder, so an age is never rounded up: 119 s reads as 1 minute and
    // 7199 s as 1 hour. Hours are the largest unit, so two days read as 48.
    if (age < 60)
        return Messages::tr(QStringLiteral("age_s")).arg(age);
    if (age < 3600)
        return Messages::tr(QStringLiteral("age_min")).arg(age / 60);
    return Messages::tr(QStringLiteral("age_h")).arg(age / 3600);
}

} // namespace FixAge

// m_now is filled by calling m_clock, which works because the class declares m_clock first.
// Swapping the two members would call an empty function. The clock passed in must be callable for
// the same reason.
FixAgeModel::FixAgeModel(std::function<qint64()> clock, QObject *parent)
    : QAbstractListModel(parent), m_clock(std::move(clock)), m_now(m_clock())
{}

int FixAgeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

FixAgeModel::Shown FixAgeModel::shown(const Row &row, qint64 now) const
{
    // Rows without a fix give the same empty result at any moment, so tick() never announces them.
    if (row.state != State::Fix)
        return {};
    const qint64 age = FixAge::seconds(row.fix.time, now);
    // A fix of an earlier day shows its date: a time alone would pass for today's.
    const QString &stamp = row.fix.datetime;
    // The first 10 characters of both texts are compared as the date, and mid(11) drops them
    // together with the separator. An empty stamp stays empty.
    const bool today = !stamp.isEmpty() && Common::gpsDateTime(now).left(10) == stamp.left(10);
    return {today ? stamp.mid(11) : stamp, FixAge::text(age), FixAge::level(age)};
}

QVariant FixAgeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // A device the service gave no name is still told apart, by its uid.
    const QString name = row.device.name.isEmpty() ? QString::number(row.device.uid) : row.device.name;
    // Uses the stored moment rather than the clock, so that what is painted matches what tick()
    // last compared.
    const Shown now = shown(row, m_now);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return name;
    case TimeRole:
        return now.time;
    case AgeRole:
        // A row still waiting for its answer gives an empty age, which the delegate takes as no
        // room needed.
        return row.state == State::NoFix ? Messages::tr(QStringLiteral("no_fix")) : now.age;
    case Qt::ForegroundRole:
        return row.state == State::Fix ? FixAge::colour(now.level) : Palette::grey;
    case Qt::AccessibleTextRole: {
        QStringList parts{name};
        if (row.state == State::Fix)
            parts << now.time << now.age;
        else if (row.state == State::NoFix)
            parts << Messages::tr(QStringLiteral("no_fix"));
        return parts.join(QStringLiteral(", "));
    }
    }
    return {};
}

void FixAgeModel::setDevices(const QList<SIMPLE_DEVICE> &devices)
{
    beginResetModel();
    m_rows.clear();
    for (const SIMPLE_DEVICE &device : devices) {
        // Each row starts again as Waiting: a device that was already listed loses its earlier
        // fix.
        Row row;
        row.device = device;
        m_rows.append(row);
    }
    endResetModel();
}

void FixAgeModel::setFix(int row, const GpsFix &fix, const LatLng &markerAt)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].state = State::Fix;
    m_rows[row].fix = fix;
    m_rows[row].markerAt = markerAt;
    // Counted from now, not from the last tick: the new age shows at once.
    m_now = m_clock();
    changed(row);
}

void FixAgeModel::setNoFix(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].state = State::NoFix;
    changed(row);
}

std::optional<LatLng> FixAgeModel::position(int row) const
{
    // The state has to be checked as well as the range, because setNoFix() leaves the old markerAt
    // in the row.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).state != State::Fix)
        return std::nullopt;
    return m_rows.at(row).markerAt;
}

void FixAgeModel::tick()
{
    const qint64 before = m_now;
    m_now = m_clock();
    for (int i = 0; i < m_rows.size(); ++i) {
        // The level is compared along with the texts: from 120 s to 121 s the text stays at 2
        // minutes, but the colour must turn amber. From 125 s to 126 s nothing differs and no
        // repaint is asked for.
        if (shown(m_rows.at(i), before) != shown(m_rows.at(i), m_now))
            changed(i);
    }
}

void FixAgeModel::changed(int row)
{
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

QSize FixAgeDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, rowHeight};
}

void FixAgeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QRect content = row.marginsRemoved({8, 6, 8, 6});
    // With rows of 48 the content is 36 high and each half gets 18; an odd height gives its spare
    // pixel to the lower half. QRect::bottom() is the last row inside, hence the + 1 below.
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
    // The gap of 8 counts only when there is an age, and a row too narrow for the age leaves the
    // name a width of 0, not a negative one.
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

    MyDivider::paintLine(*painter, QRectF(row.left(), row.bottom(), row.width(), 1), 0, 0);
    RowListView::paintFocus(*painter, option);
    painter->restore();
}

FixAgeList::FixAgeList(std::function<qint64()> clock, QWidget *parent)
    : ChoosableRowListView(parent), m_model(new FixAgeModel(std::move(clock), this))
{
    setModel(m_model);
    setItemDelegate(new FixAgeDelegate(this));
    setFixedWidth(fixedWidth);
    m_ticks.setInterval(1000);
    connect(&m_ticks, &QTimer::timeout, m_model, &FixAgeModel::tick);
}

void FixAgeList::showEvent(QShowEvent *event)
{
    ChoosableRowListView::showEvent(event);
    // The timer stands still while the list is hidden, so the ages are brought up to date here
    // instead of a second later.
    m_model->tick();
    m_ticks.start();
}

void FixAgeList::hideEvent(QHideEvent *event)
{
    m_ticks.stop();
    ChoosableRowListView::hideEvent(event);
}
