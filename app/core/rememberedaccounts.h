#pragma once

#include "credentialstore.h"
#include "json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// One remembered account of the login page's history list.
struct ACCOUNT
{
    QString username;
    QString password;
    QString name;

    // Nothing when the object has no text "username" or a member of the wrong kind; a missing or
    // null "password" or "name" reads as "".
    static std::optional<ACCOUNT> fromJson(const Json &object);
    // Members in the order "username", "password", "name", which older installations expect.
    Json toJson() const;
};

// What the login page fills in when it opens.
struct RememberedLogin
{
    QString username;       // the last successful login, "" when none
    QString password;       // its remembered password value, "" when none
    QList<ACCOUNT> history; // most recent first, passwords filled from the credential store
};

// The remembered login: account names in the settings file, password values in the credential
// store. Settings written by older versions may still hold password values in clear; they are
// still read, and moved into the store and blanked in the settings file.
class RememberedAccounts
{
public:
    static QString usernameKey(); // "1_username"
    static QString passwordKey(); // "1_password", written only as ""
    static QString historyKey();  // "history_accounts_1"

    explicit RememberedAccounts(CredentialStore store = CredentialStore());

    // Answers once the values are read and any clear value the store accepted is blanked.
    void load(QObject *receiver, std::function<void(const RememberedLogin &)> done) const;

    // After a successful login: the account becomes the last one and moves to the front of the
    // history list; its password value goes to the credential store only. done(true) when the
    // store holds the value, false when only the account name is remembered.
    void saveLogin(const QString &username, const QString &passwordValue, const QString &name,
                   QObject *receiver, std::function<void(bool)> done = {}) const;

    // The remembered password value of one account, found as load() finds the last one's: the
    // credential store first, else a clear copy older versions left; "" when none.
    void passwordOf(const QString &username, QObject *receiver,
                    std::function<void(const QString &)> done) const;

    // Drops the account from the history list and its value from the credential store; when it was
    // the last login, the next start fills in nothing. done(true) once the store holds nothing for it.
    void forget(const QString &username, QObject *receiver, std::function<void(bool)> done = {}) const;

private:
    CredentialStore m_store;
};
