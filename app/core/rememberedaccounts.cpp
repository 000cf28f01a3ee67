/*
 * Keeps the last login and the history list in the settings, and the password values in a
 * credential store that answers through callbacks. Loading gathers settings first, asks the store
 * about each account once, then merges both and moves leftover clear values into the store. Saving
 * and forgetting change the settings at once and report after the store has answered. Callbacks
 * share their progress through counted state on the heap, and the final answer goes out when the
 * count reaches zero. The history is read afresh before it is changed, because callbacks may run
 * after another login.
 */
#include "rememberedaccounts.h"

#include "common.h"
#include "records.h"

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

// Held by shared_ptr in each callback of one load, so it lives until the last answer is in.
struct LoadState
{
    RememberedLogin login;
    QString lastPassword;           // 1_password as older versions left it
    QHash<QString, QString> clear;  // account -> value still in clear in the settings file
    QHash<QString, QString> stored; // account -> value in the credential store
    // Used twice: counts the store reads in load(), then the store writes in finishLoad().
    int pending = 0;
};

// Runs once, after the last read. The passwords are filled in before any write starts, so a failed
// write does not change what the receiver gets.
void finishLoad(const CredentialStore &store, const std::shared_ptr<LoadState> &state, QObject *receiver,
                const std::function<void(const RememberedLogin &)> &done)
{
    // The store wins over a clear copy: a value in the store was written by a later login.
    const auto remembered = [&state](const QString &account) {
        return state->stored.value(account, state->clear.value(account));
    };
    RememberedLogin &login = state->login;
    // Without a username there is no account to look up, so the last password is passed on as
    // found.
    login.password = login.username.isEmpty() ? state->lastPassword : remembered(login.username);
    for (ACCOUNT &entry : login.history)
        entry.password = remembered(entry.username);

    // Starts at one for the loop itself, so that a write answering early cannot finish the load.
    // With two values to move it rises to 3; the two answers and the call after the loop bring it
    // to 0.
    state->pending = 1;
    const auto stepDone = [state, done] {
        if (--state->pending == 0)
            done(state->login);
    };
    for (auto it = state->clear.cbegin(); it != state->clear.cend(); ++it) {
        const QString account = it.key();
        const QString value = it.value();
        // The store already has a value for this account, so the clear copy is blanked without a
        // write.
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
    // Asked after all three reads, so a wrong kind in any member refuses the whole object.
    if (!r.ok() || !username)
        return std::nullopt;
    account.username = *username;
    return account;
}

Json ACCOUNT::toJson() const
{
    return Json{{"username", username.toStdString()},
                {"password", password.toStdString()},
                {"name", name.toStdString()}};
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

RememberedAccounts::RememberedAccounts(CredentialStore store) : m_store(std::move(store)) {}

void RememberedAccounts::load(QObject *receiver, std::function<void(const RememberedLogin &)> done) const
{
    auto state = std::make_shared<LoadState>();
    state->login.username = Common::getConfig(usernameKey()).value_or(QString());
    state->lastPassword = Common::getConfig(passwordKey()).value_or(QString());
    state->login.history = readHistory();

    QStringList accounts;
    if (!state->login.username.isEmpty())
        accounts.append(state->login.username);
    for (const ACCOUNT &entry : std::as_const(state->login.history)) {
        // Each account is read once even when it is both last login and in the list: last login
        // "a" with history "a", "b" gives two reads.
        if (!entry.username.isEmpty() && !accounts.contains(entry.username))
            accounts.append(entry.username);
        if (!entry.username.isEmpty() && !entry.password.isEmpty())
            state->clear.insert(entry.username, entry.password);
    }
    // 1_password is the value of the last login, newer than a copy in the list.
    if (!state->login.username.isEmpty() && !state->lastPassword.isEmpty())
        state->clear.insert(state->login.username, state->lastPassword);

    // Nothing to ask the store. The answer is queued so that done never runs inside the call to
    // load().
    if (accounts.isEmpty()) {
        QMetaObject::invokeMethod(
            receiver,
            [state, done = std::move(done)] {
                state->login.password = state->lastPassword;
                done(state->login);
            },
            Qt::QueuedConnection);
        return;
    }
    // Set in full before the first read, so that no early answer can bring it to zero while reads
    // are still to be started.
    state->pending = int(accounts.size());
    for (const QString &account : std::as_const(accounts)) {
        // The callback takes its own copy of the store, so finishLoad() does not depend on this
        // object still existing.
        m_store.read(account, receiver,
                     [store = m_store, state, account, receiver, done](const std::optional<QString> &value) {
                         // An empty stored value counts as none, which lets the clear copy be used
                         // and moved.
                         if (value && !value->isEmpty())
                             state->stored.insert(account, *value);
                         if (--state->pending == 0)
                             finishLoad(store, state, receiver, done);
                     });
    }
}

void RememberedAccounts::saveLogin(const QString &username, const QString &passwordValue, const QString &name,
                                   QObject *receiver, std::function<void(bool)> done) const
{
    // Clear values of other accounts that older versions left; they go to the store below.
    QHash<QString, QString> clear;
    QList<ACCOUNT> history = readHistory();
    // Removing the old entry first keeps the account single in the list: "b", "a" becomes "a", "b"
    // when "a" logs in. Its old clear value is not collected, as this login replaces it.
    history.removeIf([&username](const ACCOUNT &entry) { return entry.username == username; });
    for (ACCOUNT &entry : history) {
        if (!entry.password.isEmpty() && !entry.username.isEmpty())
            clear.insert(entry.username, entry.password);
        entry.password.clear();
    }
    const QString lastUsername = Common::getConfig(usernameKey()).value_or(QString());
    const QString lastPassword = Common::getConfig(passwordKey()).value_or(QString());
    // Inserted after the list's values, so it overrides a copy there, as in load().
    if (!lastUsername.isEmpty() && lastUsername != username && !lastPassword.isEmpty())
        clear.insert(lastUsername, lastPassword);
    history.prepend(ACCOUNT{username, QString(), name});

    Common::setConfig(usernameKey(), username);
    Common::setConfig(passwordKey(), QString());
    writeHistory(history);

    // One for this login's own write or removal and one for each clear value; two clear values
    // make 3. Each path below must call stepDone exactly once, or done would come early or never.
    auto pending = std::make_shared<int>(1 + int(clear.size()));
    // Set only by this login's own write. Moving the other accounts' values delays done but does
    // not alter its result.
    auto remembered = std::make_shared<bool>(false);
    const auto stepDone = [pending, remembered, done = std::move(done)] {
        if (--*pending == 0 && done)
            done(*remembered);
    };
    // An empty value removes what an earlier login stored, so the old password is not filled in
    // again; done then reports false.
    if (passwordValue.isEmpty()) {
        m_store.remove(username, receiver, [stepDone](bool) { stepDone(); });
    } else {
        m_store.write(username, passwordValue, receiver, [remembered, stepDone](bool ok) {
            *remembered = ok;
            stepDone();
        });
    }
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

void RememberedAccounts::passwordOf(const QString &username, QObject *receiver,
                                    std::function<void(const QString &)> done) const
{
    m_store.read(
        username, receiver, [username, done = std::move(done)](const std::optional<QString> &stored) {
            if (stored && !stored->isEmpty()) {
                done(*stored);
                return;
            }
            // Read now rather than at the request: a login may have moved the clear copy meanwhile.
            if (Common::getConfig(RememberedAccounts::usernameKey()) == username) {
                // The last login's own key comes before the list, the same precedence as in
                // load().
                const QString last = Common::getConfig(RememberedAccounts::passwordKey()).value_or(QString());
                if (!last.isEmpty()) {
                    done(last);
                    return;
                }
            }
            for (const ACCOUNT &entry : readHistory()) {
                // The first matching entry decides, even when its password is empty.
                if (entry.username == username) {
                    done(entry.password);
                    return;
                }
            }
            done(QString());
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
