#pragma once

#include "basepage.h"
#include "gps.h"
#include "mapscript.h"
#include "records.h"

#include <QTimer>

#include <functional>

class FixAgeList;
class WebViewMap;

// The latest GPS fix of chosen devices on the map, refreshed every 30 seconds while the page is open.
class LocGpsLocationPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit LocGpsLocationPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The waits, shortened by tests.
    static int deviceGapMs;
    static int refreshMs;
    // The seconds since the epoch that fix ages count to: the machine's clock, as the fixes carry
    // absolute times. Tests put it on the local service's clock.
    static std::function<qint64()> clock;
};

// The live picture of a selection: a pass over the devices at once with centring, then one every
// refreshMs, a device every deviceGapMs; each answer goes to the list and to the map. The GPS
// Location page and the map windows each own one.
class LiveFixes : public QObject
{
    Q_OBJECT
public:
    // batched: a pass's map calls go in one evaluation when it ends, instead of one per device.
    LiveFixes(WebViewMap *map, FixAgeList *list, bool batched, QObject *parent);

    const QList<SIMPLE_DEVICE> &devices() const { return m_shown; }
    // Replaces the selection (the earlier markers removed) and starts its passes.
    void show(const QList<SIMPLE_DEVICE> &devices);
    // Ends the timer and the running pass; the markers stay.
    void stop();
    bool isRefreshing() const { return m_refresh.isActive(); }
    // A pass now, for the refresh key; nothing while one runs or before a selection.
    void refreshNow();
    void centreOn(int row);

Q_SIGNALS:
    void passFinished();
    // The service refused a device of the selection (deleted, or no longer this account's).
    void refused(const SIMPLE_DEVICE &device, const QString &msg);

private:
    void tick();
    void pass(bool centre, std::function<void()> finished);
    void step(qsizetype index, bool centre, int selection, std::function<void()> finished);
    void place(int row, const SIMPLE_DEVICE &device, const std::optional<GpsFix> &fix, bool centre,
               std::function<void()> next);

    WebViewMap *m_map;
    FixAgeList *m_list;
    bool m_batched;
    QList<SIMPLE_DEVICE> m_shown;
    QTimer m_refresh;
    bool m_passRunning = false;
    // Bumped by every new selection and by stop(); a pass of an older one stops.
    int m_selection = 0;
    // A batched pass's calls so far.
    MapCalls m_pending;
};
