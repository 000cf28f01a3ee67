/*
 * Holds one row per device and derives its time, age and level from the stored fix and m_now, the
 * clock's value when last read. setDevices() makes the rows, and setFix() and setNoFix() then fill
 * them by row number. Because data() reads m_now and not the clock, tick() can compare what a row
 * showed with what it should show now and announce only the rows that differ.
 */
#include "fixagemodel.h"

#include "messages.h"
#include "onlinestate.h"
#include "presence.h"
#include "ui/palette.h"

namespace FixAge {

qint64 seconds(qint64 fixTime, qint64 now)
{
    // A fix stamped ahead of the clock counts as 0 seconds old, never as a negative age.
    return now > fixTime ? now - fixTime : 0;
}

Level level(qint64 age)
{
    // The limits belong to the milder level: 120 is still Fresh and 121 Stale, 600 is still Stale
    // and 601 Old.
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
    if (age < 60)
        return Messages::tr(QStringLiteral("age_s")).arg(age);
    // Whole units, rounded down: 119 seconds give 1 minute and 7199 give 1 hour.
    if (age < 3600)
        return Messages::tr(QStringLiteral("age_min")).arg(age / 60);
    return Messages::tr(QStringLiteral("age_h")).arg(age / 3600);
}

} // namespace FixAge

FixAgeModel::FixAgeModel(std::function<qint64()> clock, QObject *parent)
    : QAbstractListModel(parent), m_clock(std::move(clock)), m_now(m_clock())
{
    // The loop runs on after a match, since nothing stops a uid from having several rows.
    connect(&Presence::instance(), &Presence::changed, this, [this](qint64 uid) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows.at(i).device.uid == uid)
                changed(i);
        }
    });
}

// Location answers do not say whether a device is online; the row says what the console saw
// elsewhere, and nothing when it saw nothing.
std::optional<OnlineState::Shown> FixAgeModel::online(const Row &row)
{
    if (!Presence::instance().state(row.device.uid))
        return std::nullopt;
    return OnlineState::of(row.device.uid, false);
}

int FixAgeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

FixAgeModel::Shown FixAgeModel::shown(const Row &row, qint64 now) const
{
    // Without a fix the time and age stay empty; data() adds the words for "no fix" itself.
    if (row.state != State::Fix)
        return {};
    const qint64 age = FixAge::seconds(row.fix.time, now);
    // A fix of an earlier day shows its date: a time alone would pass for today's.
    const QString &stamp = row.fix.datetime;
    // The first ten characters are compared as the date, and mid(11) also skips the separator,
    // leaving the time alone. An empty stamp never counts as today's.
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
    const Shown now = shown(row, m_now);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return name;
    case TimeRole:
        return now.time;
    case AgeRole:
        return row.state == State::NoFix ? Messages::tr(QStringLiteral("no_fix")) : now.age;
    case OnlineTextRole:
        return online(row) ? online(row)->text : QString();
    case OnlineColourRole:
        return online(row) ? online(row)->colour : QColor();
    case Qt::ForegroundRole:
        return row.state == State::Fix ? FixAge::colour(now.level) : Palette::grey;
    case Qt::AccessibleTextRole: {
        QStringList parts{name};
        if (row.state == State::Fix)
            parts << now.time << now.age;
        else if (row.state == State::NoFix)
            parts << Messages::tr(QStringLiteral("no_fix"));
        if (const std::optional<OnlineState::Shown> state = online(row))
            parts << state->text;
        return parts.join(QStringLiteral(", "));
    }
    }
    return {};
}

void FixAgeModel::setDevices(const QList<SIMPLE_DEVICE> &devices)
{
    // Every fix is dropped with the old rows, even for devices that are in the new list too.
    beginResetModel();
    m_rows.clear();
    for (const SIMPLE_DEVICE &device : devices) {
        Row row;
        row.device = device;
        m_rows.append(row);
    }
    endResetModel();
}

void FixAgeModel::setFix(int row, const GpsFix &fix, const LatLng &markerAt)
{
    // A row number kept from before setDevices() may lie past the end by now and is ignored.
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
    // An earlier fix and marker stay stored, but shown() and position() look at the state first
    // and no longer give them out.
    m_rows[row].state = State::NoFix;
    changed(row);
}

std::optional<LatLng> FixAgeModel::position(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).state != State::Fix)
        return std::nullopt;
    return m_rows.at(row).markerAt;
}

void FixAgeModel::tick()
{
    const qint64 before = m_now;
    m_now = m_clock();
    for (int i = 0; i < m_rows.size(); ++i) {
        // From 130 to 131 seconds the row still says 2 minutes and Stale, so it is not repainted.
        // The time is compared too, so a fix gains its date once the day changes.
        if (shown(m_rows.at(i), before) != shown(m_rows.at(i), m_now))
            changed(i);
    }
}

void FixAgeModel::changed(int row)
{
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}
