/*
 * Asks the service for the last GPS fix of each chosen device in turn and puts the answers into a
 * list and onto the map. A pass is a chain of callbacks: step() asks about a device, place()
 * records its fix, and the next step follows after deviceGapMs. The first pass centres the map,
 * and its end starts the timer for the later ones. Requests already sent are not cancelled; their
 * callbacks carry the m_selection they began with and give up once it has changed.
 */
#include "locgpslocation.h"

#include "lists/fixagelist.h"
#include "locationcalls.h"
#include "locmap.h"
#include "manager.h"
#include "mapwindow.h"
#include "messages.h"
#include "navigator.h"
#include "shortcuts.h"
#include "ui/mybutton.h"
#include "webviewmap.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

int LocGpsLocationPage::deviceGapMs = 1000;
int LocGpsLocationPage::refreshMs = 30000;
std::function<qint64()> LocGpsLocationPage::clock = [] { return QDateTime::currentSecsSinceEpoch(); };

LiveFixes::LiveFixes(WebViewMap *map, FixAgeList *list, bool batched, QObject *parent)
    : QObject(parent), m_map(map), m_list(list), m_batched(batched)
{
    connect(&m_refresh, &QTimer::timeout, this, &LiveFixes::tick);
}

void LiveFixes::show(const QList<SIMPLE_DEVICE> &devices)
{
    MapCalls removals;
    // Markers go by uid, so the old list has to be read before m_shown is replaced.
    for (const SIMPLE_DEVICE &device : std::as_const(m_shown))
        removals.delMarker(device.uid);
    if (!removals.isEmpty())
        m_map->run(removals);
    m_shown = devices;
    // From here a list row and an index of m_shown mean the same device; step() relies on it when
    // it passes its index on as the row.
    m_list->fixes()->setDevices(m_shown);
    // The earlier selection's pass stops before its next device, its timer at once.
    stop();
    // pass() takes the current m_selection, so stop() has to raise it first: raised afterwards, it
    // would end the new pass as well.
    pass(true, [this] { m_refresh.start(LocGpsLocationPage::refreshMs); });
}

void LiveFixes::stop()
{
    ++m_selection;
    m_refresh.stop();
    m_passRunning = false;
    // Calls gathered by an unfinished batched pass are dropped, or they would go out with the next
    // selection's.
    m_pending = MapCalls();
}

void LiveFixes::refreshNow()
{
    // The timer starts when a selection's first pass ends, so an inactive one means nothing to
    // refresh or a centring pass still under way.
    if (m_refresh.isActive())
        tick();
}

// A pass still running when the timer ticks is left to finish: more than 30 s of devices
// would otherwise pile passes up without bound.
void LiveFixes::tick()
{
    if (!m_passRunning)
        pass(false, {});
}

void LiveFixes::pass(bool centre, std::function<void()> finished)
{
    m_passRunning = true;
    step(0, centre, m_selection, std::move(finished));
}

// One link of the chain. The gap follows the last device too, so at 1000 ms a pass over three
// devices takes at least 3 s plus the answers' own time before index 3 reaches the end branch.
void LiveFixes::step(qsizetype index, bool centre, int selection, std::function<void()> finished)
{
    if (selection != m_selection)
        return;
    if (index >= m_shown.size()) {
        m_passRunning = false;
        if (m_batched && !m_pending.isEmpty()) {
            m_map->run(m_pending);
            m_pending = MapCalls();
        }
        Q_EMIT passFinished();
        if (finished)
            finished();
        return;
    }
    // A copy, since the callbacks may run after show() has replaced m_shown.
    const SIMPLE_DEVICE device = m_shown.at(index);
    const auto next = [this, index, centre, selection, finished] {
        QTimer::singleShot(LocGpsLocationPage::deviceGapMs, this, [this, index, centre, selection, finished] {
            step(index + 1, centre, selection, finished);
        });
    };
    const int row = int(index);
    LocationCalls::getRealLocation(device.uid, this,
                                   [this, row, device, centre, selection, next](const Answer<QString> &rsp) {
                                       if (selection != m_selection)
                                           return;
                                       if (!rsp.value) {
                                           m_list->fixes()->setNoFix(row);
                                           // A missing value alone counts as no fix; refused()
                                           // also needs a code that is present and not 0. The pass
                                           // goes on to the next device either way.
                                           if (rsp.ret && *rsp.ret != 0)
                                               Q_EMIT refused(device, rsp.msg);
                                           next();
                                           return;
                                       }
                                       GpsText::fetchLastFix(*rsp.value, this,
                                                             [this, row, device, centre, selection,
                                                              next](const std::optional<GpsFix> &fix) {
                                                                 if (selection == m_selection)
                                                                     place(row, device, fix, centre, next);
                                                             });
                                   });
}

// The list shows the last answer as it is: a device that answered no fix says so, even where
// its marker still stands from an earlier answer.
void LiveFixes::place(int row, const SIMPLE_DEVICE &device, const std::optional<GpsFix> &fix, bool centre,
                      std::function<void()> next)
{
    if (!fix) {
        m_list->fixes()->setNoFix(row);
        next();
        return;
    }
    // The fix is in WGS-84 and is converted to GCJ-02 for the marker and the centring; the list
    // receives both.
    const LatLng at = Gcj02::fromWgs84(fix->lat, fix->lng);
    m_list->fixes()->setFix(row, *fix, at);
    MapCalls calls;
    MapCalls &into = m_batched ? m_pending : calls;
    // Removed first, so that on later passes the device's marker is replaced and not doubled.
    into.delMarker(device.uid);
    into.addSpecialMarker(device.uid, at.lat, at.lng, device.name + u' ' + fix->datetime,
                          QStringLiteral("marker_red.png"));
    // Each fix of the first pass moves the map, which so ends on the last device that had one: if
    // only the first and second of three have fixes, on the second.
    if (centre)
        into.center(at.lat, at.lng);
    // A batched pass has no map call to wait for. Otherwise next goes along with the calls, and
    // the gap begins when the map calls it back.
    if (m_batched)
        next();
    else
        m_map->run(calls, this, std::move(next));
}

// A row without a fix has no position and leaves the map where it is.
void LiveFixes::centreOn(int row)
{
    if (const std::optional<LatLng> at = m_list->fixes()->position(row))
        m_map->center(at->lat, at->lng);
}

namespace {

class LocGpsLocationPageState : public LocMapPageState
{
public:
    explicit LocGpsLocationPageState(BasePageWidget *page) : LocMapPageState(page)
    {
        setLoadSucess();
        MyButtonOptions wide;
        wide.width = 256;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        m_select = new MyButton(
            QString(), [this] { _selectDevices(); }, wide);
        m_select->setObjectName(QStringLiteral("sel_device"));
        row->addWidget(m_select);
        m_openWindow = new MyButton(
            QString(), [this] { _openWindow(); }, wide);
        m_openWindow->setObjectName(QStringLiteral("open_map_window"));
        // Until there is a selection there is nothing to move.
        m_openWindow->hide();
        row->addWidget(m_openWindow);
        row->addStretch(1);
        controls()->addLayout(row);
        // Wrapped, not passed directly, so that a clock replaced later is the one read.
        m_fixes = new FixAgeList([] { return LocGpsLocationPage::clock(); }, page);
        m_fixes->setObjectName(QStringLiteral("fixAges"));
        // Shown with the first selection; until then the map has the whole width.
        m_fixes->hide();
        addBesideMap(m_fixes);
        m_live = new LiveFixes(map(), m_fixes, false, this);
        QObject::connect(m_fixes, &FixAgeList::chosen, m_live, &LiveFixes::centreOn);
        QObject::connect(m_live, &LiveFixes::passFinished, this, [this] { setState(); });
        Shortcuts::bind(Shortcuts::Id::OpenMap, m_openWindow, [this] { _openWindow(); });
        Shortcuts::bind(Shortcuts::Id::Refresh, page, [this] { m_live->refreshNow(); });
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("gpsloc"));
        m_select->setText(Messages::tr(QStringLiteral("sel_device")));
        m_openWindow->setText(Messages::tr(QStringLiteral("open_map_window")));
        m_openWindow->setToolTip(Shortcuts::tip(m_openWindow->text(), Shortcuts::Id::OpenMap));
        m_fixes->setAccessibleName(Messages::tr(QStringLiteral("last_fixes")));
        // Ages and "no fix" follow the language.
        m_fixes->viewport()->update();
        body = mapBody();
    }

private:
    void _selectDevices()
    {
        Navigator *navigator = Navigator::instance();
        if (!navigator)
            return;
        navigator->open(QStringLiteral("/devicelist"),
                        {{QStringLiteral("selMode"), QStringLiteral("true")},
                         {QStringLiteral("userId"), QStringLiteral("0")},
                         {QStringLiteral("selAll2Back"), QStringLiteral("false")}},
                        {}, this, [this](const QVariant &result) {
                            // A result that holds no device list converts to an empty one, and the
                            // present selection then stays.
                            const QList<POC_DEVICE> picked = result.value<QList<POC_DEVICE>>();
                            if (!picked.isEmpty())
                                _show(picked);
                        });
    }

    void _show(const QList<POC_DEVICE> &picked)
    {
        QList<SIMPLE_DEVICE> shown;
        for (const POC_DEVICE &device : picked)
            shown.append(device.toSimple());
        m_fixes->show();
        m_openWindow->show();
        m_live->show(shown);
    }

    // The selection, its list and its refresh move to a window of their own; the page is left as
    // before a selection, so that nothing is asked twice.
    void _openWindow()
    {
        // devices() refers to the very list that show({}) replaces, so the window has to be given
        // it first.
        MapWindow::open(m_live->devices());
        // The empty selection removes the markers, but its pass ends at once and starts the timer,
        // so stop() has to follow.
        m_live->show({});
        m_live->stop();
        m_fixes->hide();
        m_openWindow->hide();
        setState();
    }

    MyButton *m_select;
    MyButton *m_openWindow;
    FixAgeList *m_fixes;
    LiveFixes *m_live;
};

} // namespace

LocGpsLocationPage::LocGpsLocationPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<LocGpsLocationPageState>(this));
}
