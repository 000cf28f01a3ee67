#include "locgpslocation.h"

#include "gps.h"
#include "lists/fixagelist.h"
#include "locationcalls.h"
#include "locmap.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "ui/mybutton.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

int LocGpsLocationPage::deviceGapMs = 1000;
int LocGpsLocationPage::refreshMs = 30000;
std::function<qint64()> LocGpsLocationPage::clock = [] { return QDateTime::currentSecsSinceEpoch(); };

namespace {

class LocGpsLocationPageState : public LocMapPageState
{
public:
    explicit LocGpsLocationPageState(BasePageWidget *page) : LocMapPageState(page)
    {
        setLoadSucess();
        MyButtonOptions wide;
        wide.width = 256;
        m_select = new MyButton(
            QString(), [this] { _selectDevices(); }, wide);
        m_select->setObjectName(QStringLiteral("sel_device"));
        controls()->addWidget(m_select, 0, Qt::AlignLeft);
        m_fixes = new FixAgeList([] { return LocGpsLocationPage::clock(); }, page);
        m_fixes->setObjectName(QStringLiteral("fixAges"));
        // Shown with the first selection; until then the map has the whole width.
        m_fixes->hide();
        addBesideMap(m_fixes);
        QObject::connect(m_fixes, &FixAgeList::chosen, this, [this](int row) { _centreOn(row); });
        QObject::connect(&m_refresh, &QTimer::timeout, this, [this] { _tick(); });
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("gpsloc"));
        m_select->setText(Messages::tr(QStringLiteral("sel_device")));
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
                            const QList<POC_DEVICE> picked = result.value<QList<POC_DEVICE>>();
                            if (!picked.isEmpty())
                                _show(picked);
                        });
    }

    void _show(const QList<POC_DEVICE> &picked)
    {
        MapCalls removals;
        for (const SIMPLE_DEVICE &device : std::as_const(m_shown))
            removals.delMarker(device.uid);
        map()->run(removals);
        m_shown.clear();
        for (const POC_DEVICE &device : picked)
            m_shown.append(device.toSimple());
        m_fixes->fixes()->setDevices(m_shown);
        m_fixes->show();
        // The earlier selection's pass stops before its next device, its timer at once.
        ++m_selection;
        m_refresh.stop();
        _pass(true, [this] { m_refresh.start(LocGpsLocationPage::refreshMs); });
    }

    // A pass still running when the timer ticks is left to finish: more than 30 s of devices
    // would otherwise pile passes up without bound.
    void _tick()
    {
        if (!m_passRunning)
            _pass(false, {});
    }

    void _pass(bool centre, std::function<void()> finished)
    {
        m_passRunning = true;
        _step(0, centre, m_selection, std::move(finished));
    }

    void _step(qsizetype index, bool centre, int selection, std::function<void()> finished)
    {
        if (selection != m_selection)
            return;
        if (index >= m_shown.size()) {
            m_passRunning = false;
            setState();
            if (finished)
                finished();
            return;
        }
        const SIMPLE_DEVICE device = m_shown.at(index);
        const auto next = [this, index, centre, selection, finished] {
            QTimer::singleShot(LocGpsLocationPage::deviceGapMs, this,
                               [this, index, centre, selection, finished] {
                                   _step(index + 1, centre, selection, finished);
                               });
        };
        const int row = int(index);
        LocationCalls::getRealLocation(
            device.uid, this, [this, row, device, centre, selection, next](const Answer<QString> &rsp) {
                if (selection != m_selection)
                    return;
                if (!rsp.value) {
                    m_fixes->fixes()->setNoFix(row);
                    next();
                    return;
                }
                GpsText::fetchLastFix(
                    *rsp.value, this,
                    [this, row, device, centre, selection, next](const std::optional<GpsFix> &fix) {
                        if (selection == m_selection)
                            _place(row, device, fix, centre, next);
                    });
            });
    }

    // The list shows the last answer as it is: a device that answered no fix says so, even where
    // its marker still stands from an earlier answer.
    void _place(int row, const SIMPLE_DEVICE &device, const std::optional<GpsFix> &fix, bool centre,
                std::function<void()> next)
    {
        if (!fix) {
            m_fixes->fixes()->setNoFix(row);
            next();
            return;
        }
        const LatLng at = Gcj02::fromWgs84(fix->lat, fix->lng);
        m_fixes->fixes()->setFix(row, *fix, at);
        MapCalls calls;
        calls.delMarker(device.uid);
        calls.addSpecialMarker(device.uid, at.lat, at.lng, device.name + u' ' + fix->datetime,
                               QStringLiteral("marker_red.png"));
        if (centre)
            calls.center(at.lat, at.lng);
        map()->run(calls, this, std::move(next));
    }

    // A row without a fix has no position and leaves the map where it is.
    void _centreOn(int row)
    {
        if (const std::optional<LatLng> at = m_fixes->fixes()->position(row))
            map()->center(at->lat, at->lng);
    }

    MyButton *m_select;
    FixAgeList *m_fixes;
    QList<SIMPLE_DEVICE> m_shown;
    QTimer m_refresh;
    bool m_passRunning = false;
    // Bumped by every new selection; a pass of an older one stops.
    int m_selection = 0;
};

} // namespace

LocGpsLocationPage::LocGpsLocationPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<LocGpsLocationPageState>(this));
}
