#include "rememberedaccounts.h"

#include "common.h"
#include "manager.h"
#include "records.h"
#include "serviceorigin.h"
#include "startup.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

namespace {

// The settings keys carry the number of the account slot; the console has only slot 1.
constexpr int accountSlot = 1;

// Missing, unparsable or non-array text gives an empty list. An element that fromJson() refuses is
// skipped, so the next writeHistory() drops it from the settings for good.
QList<ACCOUNT> readHistory()
{
    QList<ACCOUNT> accounts;
    const QString text = Common::getConfig(RememberedAccounts::historyKey()).value_or(QString());
    if (text.isEmpty())
        return accounts;
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array())
        return accounts;
    for (const Json &element : list) {
        if (std::optional<ACCOUNT> account = ACCOUNT::fromJson(element))
            accounts.append(std::move(*account));
    }
    return accounts;
}

// Writes each entry as it stands, password included. saveLogin() clears the passwords first;
// blankClearValues() and forget() write back other accounts' clear values that have not been moved
// yet.
void writeHistory(const QList<ACCOUNT> &accounts)
{
    Json list = Json::array();
    for (const ACCOUNT &account : accounts)
        list.push_back(account.toJson());
    Common::setConfig(RememberedAccounts::historyKey(), QString::fromStdString(list.dump()));
}

// Once the store holds an account's value, the clear copy older versions left in the settings
// file goes. Read afresh, since a login may have rewritten the settings in the meantime.
void blankClearValues(const QString &account)
{
    // A missing key compares unequal to any account, so only the last login's own value is
    // blanked.
    if (Common::getConfig(RememberedAccounts::usernameKey()) == account &&
        !Common::getConfig(RememberedAccounts::passwordKey()).value_or(QString()).isEmpty())
        Common::setConfig(RememberedAccounts::passwordKey(), QString());
    QList<ACCOUNT> history = readHistory();
    bool changed = false;
    for (ACCOUNT &entry : history) {
        if (entry.username == account && !entry.password.isEmpty()) {
            entry.password.clear();
            changed = true;
        }
    }
    if (changed)
        writeHistory(history);
}

// What older versions wrote names no service: from now on it is the earlier service's. True when
// an entry changed.
bool markEarlier(QList<ACCOUNT> &history, const QString &earlier)
{
    if (earlier.isEmpty())
        return false;
    bool changed = false;
    for (ACCOUNT &entry : history) {
        if (entry.service.isEmpty()) {
            entry.service = earlier;
            changed = true;
        }
    }
    return changed;
}

// The service an account's values belong to: its list entry's, else the earlier service's.
QString serviceOf(const QString &account, const QList<ACCOUNT> &history, const QString &earlier)
{
    for (const ACCOUNT &entry : history) {
        if (entry.username == account)
            return entry.service.isEmpty() ? earlier : entry.service;
    }
    return earlier;
}

// From now on the accounts' values are the service's of that origin.
void markAs(const QStringList &accounts, const QString &origin)
{
    QList<ACCOUNT> history = readHistory();
    bool changed = false;
    for (ACCOUNT &entry : history) {
        if (accounts.contains(entry.username) && entry.service != origin) {
            entry.service = origin;
            changed = true;
        }
    }
    if (changed)
        writeHistory(history);
}

struct LoadState
{
    RememberedLogin login;
    QString earlier;                // the service that values older versions wrote belong to
    QString lastPassword;           // 1_password as older versions left it
    QHash<QString, QString> clear;  // account -> value still in clear in the settings file
    QHash<QString, QString> stored; // account -> value in the credential store
    // Used twice: counts the store reads in load(), then the store writes in finishLoad().
    int pending = 0;
};

void finishLoad(const CredentialStore &store, const std::shared_ptr<LoadState> &state, QObject *receiver,
                const std::function<void(const RememberedLogin &)> &done)
{
    // The store wins over a clear copy: a value in the store was written by a later login.
    const auto remembered = [&state](const QString &account) {
        return state->stored.value(account, state->clear.value(account));
    };
    // A clear copy is what an older version wrote: where it is an account's value, the account is
    // the earlier service's.
    QStringList fromClear;
    for (auto it = state->clear.cbegin(); it != state->clear.cend(); ++it) {
        if (!state->stored.contains(it.key()))
            fromClear.append(it.key());
    }
    RememberedLogin &login = state->login;
    for (ACCOUNT &entry : login.history) {
        entry.password = remembered(entry.username);
        if (fromClear.contains(entry.username))
            entry.service = state->earlier;
    }
    login.password = login.username.isEmpty() ? state->lastPassword : remembered(login.username);
    login.service = login.username.isEmpty() || fromClear.contains(login.username)
                        ? state->earlier
                        : serviceOf(login.username, login.history, state->earlier);
    if (!fromClear.isEmpty())
        markAs(fromClear, state->earlier);

    state->pending = 1;
    const auto stepDone = [state, done] {
        if (--state->pending == 0)
            done(state->login);
    };
    for (auto it = state->clear.cbegin(); it != state->clear.cend(); ++it) {
        const QString account = it.key();
        const QString value = it.value();
        if (state->stored.contains(account)) {
            blankClearValues(account);
            continue;
        }
        ++state->pending;
        // Without a store the clear copy stays until the next login rewrites the settings.
        store.write(account, value, receiver, [account, stepDone](bool ok) {
            if (ok)
                blankClearValues(account);
            stepDone();
        });
    }
    stepDone();
}

} // namespace

std::optional<ACCOUNT> ACCOUNT::fromJson(const Json &object)
{
    JsonReader r(object);
    const std::optional<QString> username = r.optText("username");
    ACCOUNT account;
    account.password = r.text("password");
    account.name = r.text("name");
    account.service = r.text("service");
    if (!r.ok() || !username)
        return std::nullopt;
    account.username = *username;
    return account;
}

Json ACCOUNT::toJson() const
{
    Json object{{"username", username.toStdString()},
                {"password", password.toStdString()},
                {"name", name.toStdString()}};
    if (!service.isEmpty())
        object["service"] = service.toStdString();
    return object;
}

QString RememberedPassword::valueFor(const QString &origin) const
{
    return ServiceOrigin::sameService(service, origin) ? value : QString();
}

QString RememberedAccounts::usernameKey()
{
    return QString::number(accountSlot) + QStringLiteral("_username");
}

QString RememberedAccounts::passwordKey()
{
    return QString::number(accountSlot) + QStringLiteral("_password");
}

QString RememberedAccounts::historyKey()
{
    return QStringLiteral("history_accounts_") + QString::number(accountSlot);
}

QString RememberedAccounts::earlierService()
{
    const QString saved = Common::getConfig(Startup::savedServiceKey()).value_or(QString());
    const ServiceOrigin origin = ServiceOrigin::check(saved);
    return !saved.isEmpty() && origin.isValid() ? origin.origin : Manager::serviceOrigin();
}

RememberedAccounts::RememberedAccounts(CredentialStore store) : m_store(std::move(store)) {}

void RememberedAccounts::load(QObject *receiver, std::function<void(const RememberedLogin &)> done) const
{
    auto state = std::make_shared<LoadState>();
    state->login.username = Common::getConfig(usernameKey()).value_or(QString());
    state->lastPassword = Common::getConfig(passwordKey()).value_or(QString());
    state->login.history = readHistory();
    state->earlier = earlierService();
    if (markEarlier(state->login.history, state->earlier))
        writeHistory(state->login.history);

    QStringList accounts;
    if (!state->login.username.isEmpty())
        accounts.append(state->login.username);
    for (const ACCOUNT &entry : std::as_const(state->login.history)) {
        if (!entry.username.isEmpty() && !accounts.contains(entry.username))
            accounts.append(entry.username);
        if (!entry.username.isEmpty() && !entry.password.isEmpty())
            state->clear.insert(entry.username, entry.password);
    }
    // 1_password is the value of the last login, newer than a copy in the list.
    if (!state->login.username.isEmpty() && !state->lastPassword.isEmpty())
        state->clear.insert(state->login.username, state->lastPassword);

    if (accounts.isEmpty()) {
        QMetaObject::invokeMethod(
            receiver,
            [state, done = std::move(done)] {
                state->login.password = state->lastPassword;
                state->login.service = state->earlier;
                done(state->login);
            },
            Qt::QueuedConnection);
        return;
    }
    state->pending = int(accounts.size());
    for (const QString &account : std::as_const(accounts)) {
        m_store.read(account, receiver,
                     [store = m_store, state, account, receiver, done](const std::optional<QString> &value) {
                         if (value && !value->isEmpty())
                             state->stored.insert(account, *value);
                         if (--state->pending == 0)
                             finishLoad(store, state, receiver, done);
                     });
    }
}

void RememberedAccounts::saveLogin(const QString &service, const QString &username,
                                   const QString &passwordValue, const QString &name, QObject *receiver,
                                   std::function<void(bool)> done) const
{
    const QString earlier = earlierService();
    // Clear values of other accounts that older versions left, the earlier service's, go to the
    // store below where their account is that service's. An account of no known service loses its
    // values: nothing tells where they may be sent.
    QHash<QString, QString> clear;
    QStringList unknown;
    const auto keep = [&](const QString &account, const QString &accountService, const QString &value) {
        if (accountService.isEmpty() && !service.isEmpty()) {
            if (!unknown.contains(account))
                unknown.append(account);
        } else if (!value.isEmpty() && ServiceOrigin::sameService(accountService, earlier)) {
            clear.insert(account, value);
        }
    };
    QList<ACCOUNT> history = readHistory();
    history.removeIf([&username](const ACCOUNT &entry) { return entry.username == username; });
    markEarlier(history, earlier);
    for (ACCOUNT &entry : history) {
        if (!entry.username.isEmpty())
            keep(entry.username, entry.service, entry.password);
        entry.password.clear();
    }
    const QString lastUsername = Common::getConfig(usernameKey()).value_or(QString());
    const QString lastPassword = Common::getConfig(passwordKey()).value_or(QString());
    if (!lastUsername.isEmpty() && lastUsername != username)
        keep(lastUsername, serviceOf(lastUsername, history, earlier), lastPassword);
    for (const QString &account : std::as_const(unknown))
        clear.remove(account);
    history.prepend(ACCOUNT{username, QString(), name, service});

    Common::setConfig(usernameKey(), username);
    Common::setConfig(passwordKey(), QString());
    writeHistory(history);

    auto pending = std::make_shared<int>(1 + int(clear.size() + unknown.size()));
    auto remembered = std::make_shared<bool>(false);
    const auto stepDone = [pending, remembered, done = std::move(done)] {
        if (--*pending == 0 && done)
            done(*remembered);
    };
    if (passwordValue.isEmpty()) {
        m_store.remove(username, receiver, [stepDone](bool) { stepDone(); });
    } else {
        m_store.write(username, passwordValue, receiver,
                      [store = m_store, username, receiver, remembered, stepDone](bool ok) {
                          *remembered = ok;
                          if (ok) {
                              stepDone();
                              return;
                          }
                          // A value left from a sign-in elsewhere must not pass for this service's.
                          store.remove(username, receiver, [stepDone](bool) { stepDone(); });
                      });
    }
    for (const QString &account : std::as_const(unknown))
        m_store.remove(account, receiver, [stepDone](bool) { stepDone(); });
    for (auto it = clear.cbegin(); it != clear.cend(); ++it) {
        // A value already in the store was written by a later login than the clear copy.
        m_store.read(it.key(), receiver,
                     [store = m_store, account = it.key(), value = it.value(), receiver,
                      stepDone](const std::optional<QString> &stored) {
                         if (stored && !stored->isEmpty())
                             stepDone();
                         else
                             store.write(account, value, receiver, [stepDone](bool) { stepDone(); });
                     });
    }
}

void RememberedAccounts::saveLogin(const QString &username, const QString &passwordValue, const QString &name,
                                   QObject *receiver, std::function<void(bool)> done) const
{
    saveLogin(Manager::serviceOrigin(), username, passwordValue, name, receiver, std::move(done));
}

void RememberedAccounts::rememberedOf(const QString &username, QObject *receiver,
                                      std::function<void(const RememberedPassword &)> done) const
{
    m_store.read(
        username, receiver, [username, done = std::move(done)](const std::optional<QString> &stored) {
            // Read now rather than at the request: a login may have moved the values meanwhile.
            const QList<ACCOUNT> history = readHistory();
            const QString earlier = earlierService();
            if (stored && !stored->isEmpty()) {
                done({*stored, serviceOf(username, history, earlier)});
                return;
            }
            // A clear copy is what an older version wrote, so the earlier service's.
            if (Common::getConfig(RememberedAccounts::usernameKey()) == username) {
                const QString last = Common::getConfig(RememberedAccounts::passwordKey()).value_or(QString());
                if (!last.isEmpty()) {
                    done({last, earlier});
                    return;
                }
            }
            for (const ACCOUNT &entry : history) {
                if (entry.username == username && !entry.password.isEmpty()) {
                    done({entry.password, earlier});
                    return;
                }
            }
            done({QString(), serviceOf(username, history, earlier)});
        });
}

void RememberedAccounts::passwordOf(const QString &username, QObject *receiver,
                                    std::function<void(const QString &)> done) const
{
    rememberedOf(username, receiver, [done = std::move(done)](const RememberedPassword &remembered) {
        done(remembered.valueFor(Manager::serviceOrigin()));
    });
}

void RememberedAccounts::forget(const QString &username, QObject *receiver,
                                std::function<void(bool)> done) const
{
    QList<ACCOUNT> history = readHistory();
    // The list is rewritten only if an entry was removed.
    if (history.removeIf([&username](const ACCOUNT &entry) { return entry.username == username; }) > 0)
        writeHistory(history);
    if (Common::getConfig(usernameKey()) == username) {
        Common::setConfig(usernameKey(), QString());
        Common::setConfig(passwordKey(), QString());
    }
    // The settings are already changed here, so a false result concerns the stored value alone.
    m_store.remove(username, receiver, [done = std::move(done)](bool removed) {
        if (done)
            done(removed);
    });
}
