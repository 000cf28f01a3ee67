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
    // The origin of the service the account signed in to; "" where older versions wrote no
    // "service" member.
    QString service = {};

    // Nothing when the object has no text "username" or a member of the wrong kind; a missing or
    // null "password", "name" or "service" reads as "".
    static std::optional<ACCOUNT> fromJson(const Json &object);
    // Members in the order "username", "password", "name", which older installations expect, then
    // "service" when it is known.
    Json toJson() const;
};

// A remembered password value and the service that accepted it, the only one it may go to.
struct RememberedPassword
{
    QString value;
    QString service;

    // The value when it may go to the service of that origin, else "".
    QString valueFor(const QString &origin) const;
};

// What the login page fills in when it opens.
struct RememberedLogin
{
    QString username;       // the last successful login, "" when none
    QString password;       // its remembered password value, "" when none
    QString service;        // the origin of the service that password value belongs to
    QList<ACCOUNT> history; // most recent first, passwords filled from the credential store

    RememberedPassword remembered() const { return {password, service}; }
};

// The remembered login: account names in the settings file, password values in the credential
// store, each account with the service it signed in to, which alone is offered its value.
// Settings written by older versions may still hold password values in clear; they are still
// read, and moved into the store and blanked in the settings file. What older versions wrote
// names no service: it belongs to earlierService(), and is marked so when it is first read.
class RememberedAccounts
{
public:
    static QString usernameKey(); // "1_username"
    static QString passwordKey(); // "1_password", written only as ""
    static QString historyKey();  // "history_accounts_1"

    // The service that values older versions wrote belong to: the address saved when they were
    // written, else the service in use; "" when neither is known.
    static QString earlierService();

    explicit RememberedAccounts(CredentialStore store = CredentialStore());

    // Answers once the values are read and any clear value the store accepted is blanked.
    void load(QObject *receiver, std::function<void(const RememberedLogin &)> done) const;

    // After a successful login at the service of that origin: the account becomes the last one
    // and moves to the front of the history list, belonging to that service; its password value
    // goes to the credential store only. Values older versions left that no known service gave
    // are dropped. done(true) when the store holds the value, false when only the account name
    // is remembered.
    void saveLogin(const QString &service, const QString &username, const QString &passwordValue,
                   const QString &name, QObject *receiver, std::function<void(bool)> done = {}) const;
    // The same at the service in use.
    void saveLogin(const QString &username, const QString &passwordValue, const QString &name,
                   QObject *receiver, std::function<void(bool)> done = {}) const;

    // The remembered password value of one account and its service, found as load() finds the
    // last one's: the credential store first, else a clear copy older versions left; "" when none.
    void rememberedOf(const QString &username, QObject *receiver,
                      std::function<void(const RememberedPassword &)> done) const;
    // Its value for the service in use: "" when it belongs to another.
    void passwordOf(const QString &username, QObject *receiver,
                    std::function<void(const QString &)> done) const;

    // Drops the account from the history list and its value from the credential store; when it was
    // the last login, the next start fills in nothing. done(true) once the store holds nothing for it.
    void forget(const QString &username, QObject *receiver, std::function<void(bool)> done = {}) const;

private:
    CredentialStore m_store;
};
