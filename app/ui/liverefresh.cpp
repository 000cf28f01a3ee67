/*
 * Runs a page's refresh from a heartbeat timer that beats only while the page is shown. started()
 * arms it, follow() starts or stops the beat as the navigator changes page, and check() asks due()
 * at each beat whether to call m_refresh. m_inFlight goes up before a pass and comes down in
 * finished(), so a pass that never reports its end holds back the later ones.
 */
#include "liverefresh.h"

#include "appwindow.h"
#include "liveclock.h"
#include "livesettings.h"
#include "messages.h"
#include "navigator.h"
#include "page.h"
#include "presence.h"
#include "shortcuts.h"
#include "ui/labels.h"
#include "ui/modaloverlay.h"
#include "ui/palette.h"

#include <QHBoxLayout>
#include <QLabel>

int LiveRefresh::heartbeatMs = 1000;

void LiveRefresh::observe(const QList<POC_DEVICE> &devices)
{
    // One time for the whole list, since the devices come from one answer.
    const QDateTime at = LiveClock::now();
    for (const POC_DEVICE &device : devices)
        Presence::instance().observe(device.uid, device.online, at);
}

void LiveRefresh::observe(const POC_DEVICE &device)
{
    Presence::instance().observe(device.uid, device.online, LiveClock::now());
}

LiveRefresh::LiveRefresh(Page *page, std::function<void()> refresh)
    : QObject(page), m_page(page), m_refresh(std::move(refresh))
{
    // The frame shows every header action at each redraw; the text inside comes and goes.
    m_stale = new QWidget(page);
    auto *row = new QHBoxLayout(m_stale);
    row->setContentsMargins(0, 0, 12, 0);
    m_staleText = plainLabel(QString(), 12, Palette::amber, m_stale);
    m_staleText->setObjectName(QStringLiteral("asOf"));
    m_staleText->hide();
    row->addWidget(m_staleText);
    m_heartbeat.setInterval(heartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &LiveRefresh::check);
    connect(&LiveSettings::instance(), &LiveSettings::refreshSecondsChanged, this, [this] { check(); });
    if (Navigator *navigator = Navigator::instance())
        connect(navigator, &Navigator::currentChanged, this, [this] { follow(); });
    Shortcuts::bind(Shortcuts::Id::Refresh, page, [this] { refreshNow(); });
}

void LiveRefresh::started()
{
    if (m_started)
        return;
    m_started = true;
    m_lastStart = m_lastGood = LiveClock::now();
    follow();
}

void LiveRefresh::stop()
{
    m_stopped = true;
}

void LiveRefresh::finished(bool ok)
{
    m_inFlight = false;
    m_failed = !ok;
    // A failed pass leaves m_lastGood alone, so the line shows the age of the data still on the
    // page.
    if (ok)
        m_lastGood = LiveClock::now();
    retranslate();
}

void LiveRefresh::retranslate()
{
    m_staleText->setText(
        Messages::tr(QStringLiteral("as_of")).arg(m_lastGood.toString(QStringLiteral("HH:mm:ss"))));
    m_staleText->setVisible(m_failed);
}

// Only the page on screen beats: one under another page waits, and on its return looks at once.
void LiveRefresh::follow()
{
    if (!m_started || !Navigator::isShown(m_page)) {
        m_heartbeat.stop();
        return;
    }
    // A beat already running is left alone, so its rhythm does not start over.
    if (!m_heartbeat.isActive()) {
        m_heartbeat.start(heartbeatMs);
        check();
    }
}

bool LiveRefresh::due() const
{
    const int seconds = LiveSettings::instance().refreshSeconds();
    // With 30 seconds set and a pass begun at 12:00:00, the first beat from 12:00:30 on is due. A
    // setting of 0 turns timed passes off.
    return seconds > 0 && !m_stopped && !m_inFlight && m_lastStart.secsTo(LiveClock::now()) >= seconds &&
           !(m_busy && m_busy()) && !dialogOpen();
}

// A dialog over the page belongs to a change the operator is making; the rows stay still under it.
bool LiveRefresh::dialogOpen() const
{
    const QWidget *host = AppWindow::host();
    if (!host)
        return false;
    for (const ModalOverlay *overlay : host->findChildren<ModalOverlay *>()) {
        if (overlay->isVisible())
            return true;
    }
    return false;
}

void LiveRefresh::refreshNow()
{
    if (!m_started || !Navigator::isShown(m_page) || m_inFlight || (m_busy && m_busy()) || dialogOpen())
        return;
    // Raised before the call: a refresh that answers at once runs finished() inside m_refresh(),
    // and raising the flag afterwards would leave it up.
    m_inFlight = true;
    m_lastStart = LiveClock::now();
    m_refresh();
}

void LiveRefresh::check()
{
    if (!m_started || !Navigator::isShown(m_page))
        return;
    const bool sent = due();
    if (sent) {
        m_inFlight = true;
        m_lastStart = LiveClock::now();
        m_refresh();
    }
    Q_EMIT checked(sent);
}
