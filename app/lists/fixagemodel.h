#pragma once

#include "gps.h"
#include "onlinestate.h"
#include "records.h"

#include <QAbstractListModel>
#include <QColor>

#include <functional>
#include <optional>

// How old a fix is, as the location list shows it.
namespace FixAge {

// Plain up to 2 minutes, amber after, red after 10 minutes.
enum class Level
{
    Fresh,
    Stale,
    Old
};

// A fix stamped ahead of the clock (a fast clock on the device or the service) counts as 0 s: it
// is as new as a fix can be, and a negative age would read as nonsense.
qint64 seconds(qint64 fixTime, qint64 now);
Level level(qint64 age);
QColor colour(Level level);
// "12 s" under a minute, "4 min" under an hour, "2 h" after, in the interface language.
QString text(qint64 age);

} // namespace FixAge

// The shown devices of the GPS location page in the order chosen, each with what its last answer
// gave: nothing yet, no fix, or a fix with where its marker stands.
class FixAgeModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        TimeRole = Qt::UserRole + 1, // the fix's time, without the date while it is today's
        AgeRole,                     // "12 s", or "no fix"
        OnlineTextRole,              // "Online", "Offline since 10:05", or "" when not known
        OnlineColourRole,
    };

    // Ages count to the clock's seconds since the epoch, read when a fix arrives and on tick().
    explicit FixAgeModel(std::function<qint64()> clock, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setDevices(const QList<SIMPLE_DEVICE> &devices);
    void setFix(int row, const GpsFix &fix, const LatLng &markerAt);
    void setNoFix(int row);
    // Where the row's marker stands, while the row shows a fix.
    std::optional<LatLng> position(int row) const;
    // Reads the clock and repaints the rows whose age or time text changed.
    void tick();

private:
    enum class State
    {
        Waiting,
        NoFix,
        Fix
    };
    struct Row
    {
        SIMPLE_DEVICE device;
        State state = State::Waiting;
        GpsFix fix;
        LatLng markerAt;
    };
    // What a row shows of its fix at a given moment; a repaint is due when it changes.
    struct Shown
    {
        QString time;
        QString age;
        FixAge::Level level = FixAge::Level::Fresh;
        bool operator==(const Shown &) const = default;
    };
    Shown shown(const Row &row, qint64 now) const;
    static std::optional<OnlineState::Shown> online(const Row &row);
    void changed(int row);

    std::function<qint64()> m_clock;
    qint64 m_now = 0;
    QList<Row> m_rows;
};
