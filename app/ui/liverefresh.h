#pragma once

#include "records.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class Page;
class QLabel;

// Keeps a page current while it is the one shown: every LiveSettings::refreshSeconds() it runs the
// page's refresh, one at a time, and never while the operator has a change of the page on its way
// or a dialog open over it. A failed refresh leaves the page as it is and shows "as of" the last
// good answer in a small line the page places; the next good one takes the line away.
class LiveRefresh : public QObject
{
    Q_OBJECT

public:
    // How often a shown page looks at LiveClock whether its refresh is due; tests shorten it.
    static int heartbeatMs;

    // Reports the devices' online state from an answer read now.
    static void observe(const QList<POC_DEVICE> &devices);
    static void observe(const POC_DEVICE &device);

    // refresh starts one pass and ends it with finished(); it runs only after started().
    LiveRefresh(Page *page, std::function<void()> refresh);

    // The page's own first answer is in: the interval counts from it.
    void started();
    // A pass ended; a failed one keeps the page and shows how old it is.
    void finished(bool ok);
    // What the page shows cannot change any more: no pass after the one on its way.
    void stop();
    // While busy() is true the refresh waits: an operator's change is on its way.
    void waitWhile(std::function<bool()> busy) { m_busy = std::move(busy); }
    bool inFlight() const { return m_inFlight; }
    // The operator asked: a pass now, unless one runs, a change is on its way or a dialog is open.
    void refreshNow();

    // For the page's header actions: "as of HH:mm:ss" after a failed refresh, nothing otherwise.
    QWidget *staleLine() const { return m_stale; }
    // Texts again, after a language switch.
    void retranslate();

Q_SIGNALS:
    // A heartbeat looked at the shown page; sent says whether a pass went out. Tests wait for it
    // as a marker that a due refresh would have started.
    void checked(bool sent);

private:
    void follow();
    void check();
    bool due() const;
    bool dialogOpen() const;

    QPointer<Page> m_page;
    std::function<void()> m_refresh;
    std::function<bool()> m_busy;
    QTimer m_heartbeat;
    QWidget *m_stale;
    QLabel *m_staleText;
    QDateTime m_lastStart;
    QDateTime m_lastGood;
    bool m_started = false;
    bool m_inFlight = false;
    bool m_failed = false;
    bool m_stopped = false;
};
