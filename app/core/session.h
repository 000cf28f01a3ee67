#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// The one place that says the operator is signed in to an account of a service, and when that
// ends: a log out, a re-login the service asked for, or a sign-in to another account or service.
// Work that belongs to the session binds its requests to scope(), so an answer that comes after
// the session ended is dropped.
class Session : public QObject
{
    Q_OBJECT

public:
    static Session &instance();

    // A sign-in succeeded. Signing in again to the same account and service, as after a re-login,
    // ends the earlier session first like any other.
    void signedIn(const QString &account, const QString &origin);
    void signedOut();

    bool isActive() const { return m_scope != nullptr; }
    const QString &account() const { return m_account; }
    const QString &origin() const { return m_origin; }
    // Lives as long as the session; null while signed out. What binds to it also checks that it
    // is still the scope, since it is deleted from the event loop once the session ends.
    QObject *scope() const { return m_scope; }

Q_SIGNALS:
    void started();
    void ended();

private:
    QString m_account;
    QString m_origin;
    QPointer<QObject> m_scope;
    // The account of the latest session, kept after it ended.
    QString m_lastAccount;
    QString m_lastOrigin;
};
