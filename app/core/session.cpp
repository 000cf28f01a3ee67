#include "session.h"

#include "alerts.h"
#include "presence.h"
#include "watchlist.h"

Session &Session::instance()
{
    static Session session;
    return session;
}

void Session::signedIn(const QString &account, const QString &origin)
{
    signedOut();
    // Alerts of another account or service are no business of this one; a re-login keeps them.
    if (account.compare(m_lastAccount, Qt::CaseInsensitive) != 0 || origin != m_lastOrigin)
        Alerts::instance().clear();
    m_lastAccount = account;
    m_lastOrigin = origin;
    m_account = account;
    m_origin = origin;
    m_scope = new QObject(this);
    WatchList::instance().load(WatchList::keyFor(account, origin));
    Q_EMIT started();
}

void Session::signedOut()
{
    if (!m_scope)
        return;
    // Answers still on their way to the session's work are dropped with it. Later, not now: the
    // end may come from inside one of those answers (a re-login asked for by a poll).
    m_scope->deleteLater();
    m_scope = nullptr;
    m_account.clear();
    m_origin.clear();
    WatchList::instance().unload();
    Presence::instance().clear();
    Q_EMIT ended();
}
