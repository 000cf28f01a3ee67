/*
 * Checks how RememberedAccounts divides a login between two places: account names and history go
 * to the settings, password values to a CredentialStore. Asynchronous calls pass through await,
 * which turns the callback into a returned optional. The same tests run with and without a
 * credential store, and m_hasStore picks the expected values. init() clears the settings and
 * starts a new set of account names before a test, and cleanup() removes the credentials written
 * under them. Tests therefore take their names from account(), since a name made any other way
 * would stay in the keyring.
 */
#include "await.h"
#include "common.h"
#include "credentialstore.h"
#include "rememberedaccounts.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

// Every file under the test's own settings folder: the settings file and anything a credential
// library might have put beside it.
QByteArray configBytes()
{
    // The contents are joined without separators or file names, which is enough for callers that
    // search them for a password value. A file that cannot be opened adds nothing.
    QByteArray bytes;
    QDirIterator files(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// Goes through ACCOUNT::toJson and a compact dump, so a comparison with the settings covers the
// order of entries and members as well as their values. Tests also compare two account lists this
// way, as two texts.
QString historyJson(const QList<ACCOUNT> &accounts)
{
    Json list = Json::array();
    for (const ACCOUNT &account : accounts)
        list.push_back(account.toJson());
    return QString::fromStdString(list.dump());
}

} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT

    // The normal test command provides an unlocked keyring; the second registration runs without
    // any D-Bus session and says so.
    const bool m_hasStore = qEnvironmentVariable("KESTREL_CREDENTIAL_STORE") != QLatin1String("none");
    // A service of its own, so that a developer's own keyring keeps its console entries.
    CredentialStore m_store{QStringLiteral("Kestrel Console tests")};
    // Must stay below m_store, from which it is built: members are initialised in declaration
    // order and destroyed in reverse.
    RememberedAccounts m_accounts{m_store};
    int m_run = 0;
    QStringList m_used;

    // Each test run gets its own account names, since the keyring outlives a test.
    QString account(const QString &who)
    {
        const QString name = QStringLiteral("%1.%2.%3@kestrel.example")
                                 .arg(who)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(m_run);
        if (!m_used.contains(name))
            m_used.append(name);
        return name;
    }

    // The outer optional tells whether an answer came, the bool whether the password reached a
    // store. Without a store the answer is false, yet the login's name and history entry are still
    // written.
    std::optional<bool> saveLogin(const QString &username, const QString &password, const QString &name)
    {
        return await<bool>(
            [&](QObject *r, auto done) { m_accounts.saveLogin(username, password, name, r, done); });
    }

    std::optional<RememberedLogin> load()
    {
        return await<RememberedLogin>([&](QObject *r, auto done) { m_accounts.load(r, done); });
    }

    // The store's answer as one text, so that a test compares it in one step.
    QString stored(const QString &account)
    {
        // Two optionals are nested here: the outer one is empty when the read never answered, the
        // inner one when the store has no entry for the account. Each becomes a text of its own,
        // so a failing comparison shows which of them happened.
        const auto answer =
            await<std::optional<QString>>([&](QObject *r, auto done) { m_store.read(account, r, done); });
        return answer ? answer->value_or(QStringLiteral("(none)")) : QStringLiteral("(no answer)");
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The settings outlast a single test, so
    // without the removal a load() would find the previous test's accounts.
    void init()
    {
        ++m_run;
        for (const QString &key : {RememberedAccounts::usernameKey(), RememberedAccounts::passwordKey(),
                                   RememberedAccounts::historyKey()})
            Common::removeConfig(key);
    }

    void cleanup()
    {
        // std::exchange empties m_used as the loop takes the names, so the next test starts with
        // an empty list. The results are ignored because some names never got a credential and one
        // setup has no store.
        for (const QString &name : std::exchange(m_used, {}))
            (void)await<bool>([&](QObject *r, auto done) { m_store.remove(name, r, done); });
    }

    // Covers the store by itself, since the other tests rest on it. Without a keyring it must
    // still answer: false for a write and no entry for a read.
    void credentialStore()
    {
        const QString ann = account(QStringLiteral("ann"));
        const auto wrote =
            await<bool>([&](QObject *r, auto done) { m_store.write(ann, "secret-1", r, done); });
        // Checks that an answer came at all; the lines below dereference it.
        QVERIFY(wrote);
        if (!m_hasStore) {
            QVERIFY(!*wrote);
            QCOMPARE(stored(ann), QStringLiteral("(none)"));
            return;
        }
        QVERIFY2(*wrote, "no credential store: run the tests through scripts/test.sh, which starts a "
                         "private D-Bus session with an unlocked gnome-keyring");
        QCOMPARE(stored(ann), QStringLiteral("secret-1"));

        const auto removed = await<bool>([&](QObject *r, auto done) { m_store.remove(ann, r, done); });
        QCOMPARE(removed, std::optional<bool>(true));
        QCOMPARE(stored(ann), QStringLiteral("(none)"));
        // Removing an entry that is already gone counts as success, so true means "no longer
        // there" and not "was there".
        const auto removedAgain = await<bool>([&](QObject *r, auto done) { m_store.remove(ann, r, done); });
        QCOMPARE(removedAgain, std::optional<bool>(true));
    }

    // Logins are made from left to right, while the expected history reads newest first with one
    // entry for each name. A repeated login moves its entry to the front: ann, bob, ann gives ann,
    // bob. Names that differ in case are two accounts.
    void historyAfterLogins_data()
    {
        QTest::addColumn<QStringList>("logins");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("same account twice") << QStringList{"ann", "ann"} << QStringList{"ann"};
        QTest::newRow("another account goes first") << QStringList{"ann", "bob"} << QStringList{"bob", "ann"};
        QTest::newRow("first account again") << QStringList{"ann", "bob", "ann"} << QStringList{"ann", "bob"};
        QTest::newRow("three accounts") << QStringList{"ann", "bob", "cy"} << QStringList{"cy", "bob", "ann"};
        QTest::newRow("case differs") << QStringList{"ann", "Ann"} << QStringList{"Ann", "ann"};
    }

    void historyAfterLogins()
    {
        QFETCH(QStringList, logins);
        QFETCH(QStringList, expected);

        // Login i of someone uses the password value and gets the name of that login.
        const auto password = [&](qsizetype i) { return Common::Md5(logins[i] + QString::number(i)); };
        // The index makes the values of repeated logins differ. For ann, bob, ann the last login
        // stores Md5("ann2") under the name "ann #2", so an entry left over from login 0 would
        // show.
        const auto name = [&](qsizetype i) { return logins[i] + QStringLiteral(" #") + QString::number(i); };
        for (qsizetype i = 0; i < logins.size(); ++i)
            QCOMPARE(saveLogin(account(logins[i]), password(i), name(i)), std::optional<bool>(m_hasStore));

        // Builds the history a load should return: each account with the values of its last login.
        // In the ann, bob, ann row lastIndexOf gives 2 for ann and 1 for bob. Without a store the
        // passwords are expected empty, as nothing else keeps them.
        QList<ACCOUNT> written;
        for (const QString &who : expected) {
            const qsizetype last = logins.lastIndexOf(who);
            written.append(ACCOUNT{account(who), m_hasStore ? password(last) : QString(), name(last)});
        }
        QCOMPARE(Common::getConfig(RememberedAccounts::usernameKey()), account(logins.last()));
        QCOMPARE(Common::getConfig(RememberedAccounts::passwordKey()), QString());
        // The settings must hold the same entries with the password blank in both setups; with a
        // store, load() fills the values in again.
        QList<ACCOUNT> blanked = written;
        for (ACCOUNT &entry : blanked)
            entry.password.clear();
        QCOMPARE(Common::getConfig(RememberedAccounts::historyKey()), historyJson(blanked));

        const auto loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->username, account(logins.last()));
        // The newest login stands first in the history, so its password is also the one offered
        // for the last username.
        QCOMPARE(loaded->password, written.first().password);
        QCOMPARE(historyJson(loaded->history), historyJson(written));

        const QByteArray config = configBytes();
        // Looks for the value of each login, including those that a later login of the same
        // account replaced.
        for (qsizetype i = 0; i < logins.size(); ++i)
            QVERIFY2(!config.contains(password(i).toLatin1()), "a password value is in the settings folder");
    }

    // Settings of an older version hold the values in clear. They are read either way; with a
    // store they move there at once, without one they go at the next login, and then only the
    // account names are remembered.
    void clearValuesOfOlderVersions()
    {
        const QString ann = account(QStringLiteral("ann"));
        const QString bob = account(QStringLiteral("bob"));
        const QString annPassword = Common::Md5(QStringLiteral("ann's password"));
        const QString bobPassword = Common::Md5(QStringLiteral("bob's password"));
        Json old = Json::array();
        old.push_back(
            {{"username", ann.toStdString()}, {"password", annPassword.toStdString()}, {"name", "Ann"}});
        // Bob's name is null in the list, which is why this JSON is built by hand. Reading it must
        // give an empty name, as `remembered` expects, and not reject the entry.
        old.push_back(
            {{"username", bob.toStdString()}, {"password", bobPassword.toStdString()}, {"name", nullptr}});
        Common::setConfig(RememberedAccounts::usernameKey(), ann);
        Common::setConfig(RememberedAccounts::passwordKey(), annPassword);
        Common::setConfig(RememberedAccounts::historyKey(), QString::fromStdString(old.dump()));

        const QList<ACCOUNT> remembered{{ann, annPassword, "Ann"}, {bob, bobPassword, ""}};
        auto loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->username, ann);
        QCOMPARE(loaded->password, annPassword);
        QCOMPARE(historyJson(loaded->history), historyJson(remembered));

        const QList<ACCOUNT> blanked{{ann, "", "Ann"}, {bob, "", ""}};
        // One load() is enough for the move: afterwards the settings keep names alone and the
        // store has both values.
        if (m_hasStore) {
            QCOMPARE(Common::getConfig(RememberedAccounts::passwordKey()), QString());
            QCOMPARE(Common::getConfig(RememberedAccounts::historyKey()), historyJson(blanked));
            QVERIFY(!configBytes().contains(annPassword.toLatin1()));
            QVERIFY(!configBytes().contains(bobPassword.toLatin1()));
            QCOMPARE(stored(ann), annPassword);
            QCOMPARE(stored(bob), bobPassword);
        }

        const QString cy = account(QStringLiteral("cy"));
        const QString cyPassword = Common::Md5(QStringLiteral("cy's password"));
        QCOMPARE(saveLogin(cy, cyPassword, QStringLiteral("Cy")), std::optional<bool>(m_hasStore));
        const QByteArray config = configBytes();
        for (const QString &password : {annPassword, bobPassword, cyPassword})
            QVERIFY(!config.contains(password.toLatin1()));
        // The new login goes in front of the two older entries, and the whole list is written with
        // blank passwords. Without a store this is the moment when the older values are lost.
        QCOMPARE(Common::getConfig(RememberedAccounts::historyKey()),
                 historyJson(QList<ACCOUNT>{{cy, "", "Cy"}} + blanked));

        loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->username, cy);
        QCOMPARE(loaded->password, m_hasStore ? cyPassword : QString());
        QCOMPARE(historyJson(loaded->history),
                 historyJson(m_hasStore ? QList<ACCOUNT>{{cy, cyPassword, "Cy"}} + remembered
                                        : QList<ACCOUNT>{{cy, "", "Cy"}} + blanked));
    }

    // When both places have a value, the store's is taken and the clear one deleted. Moving the
    // clear value over it would bring back an outdated password.
    void storeWinsOverAnOlderClearValue()
    {
        if (!m_hasStore)
            QSKIP("needs a credential store");
        const QString ann = account(QStringLiteral("ann"));
        const QString older = Common::Md5(QStringLiteral("older"));
        const QString newer = Common::Md5(QStringLiteral("newer"));
        QCOMPARE(await<bool>([&](QObject *r, auto done) { m_store.write(ann, newer, r, done); }),
                 std::optional<bool>(true));
        Common::setConfig(RememberedAccounts::usernameKey(), ann);
        Common::setConfig(RememberedAccounts::passwordKey(), older);

        const auto loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->password, newer);
        QCOMPARE(stored(ann), newer);
        QCOMPARE(Common::getConfig(RememberedAccounts::passwordKey()), QString());
    }

    // A picked account's value is found as at a start: the store, else a clear copy left by an
    // older version, under 1_password for the last login or in its list entry.
    void passwordOfAnAccount()
    {
        const QString ann = account(QStringLiteral("ann"));
        const QString bob = account(QStringLiteral("bob"));
        const QString cy = account(QStringLiteral("cy"));
        const QString annClear = Common::Md5(QStringLiteral("ann"));
        const QString bobClear = Common::Md5(QStringLiteral("bob"));
        const QString cyStored = Common::Md5(QStringLiteral("cy"));
        Common::setConfig(RememberedAccounts::usernameKey(), ann);
        Common::setConfig(RememberedAccounts::passwordKey(), annClear);
        // Gives each account a different source: ann's entry is blank so that hers must come from
        // passwordKey(), bob's value is in his entry, and cy's is in the store alone.
        Common::setConfig(RememberedAccounts::historyKey(),
                          historyJson({{ann, "", "Ann"}, {bob, bobClear, "Bob"}, {cy, "", "Cy"}}));
        (void)await<bool>([&](QObject *r, auto done) { m_store.write(cy, cyStored, r, done); });

        const auto passwordOf = [&](const QString &who) {
            return await<QString>([&](QObject *r, auto done) { m_accounts.passwordOf(who, r, done); });
        };
        QCOMPARE(passwordOf(ann), annClear);
        QCOMPARE(passwordOf(bob), bobClear);
        QCOMPARE(passwordOf(cy), m_hasStore ? cyStored : QString());
        // An account unknown to all three places gets an empty text as its answer, not silence.
        QCOMPARE(passwordOf(account(QStringLiteral("nobody"))), QString());
    }

    void forgetDropsEntryAndCredential()
    {
        const QString ann = account(QStringLiteral("ann"));
        const QString bob = account(QStringLiteral("bob"));
        const QString annPassword = Common::Md5(QStringLiteral("ann"));
        // Checks just that an answer came, because its value is false without a store.
        QVERIFY(saveLogin(ann, annPassword, QStringLiteral("Ann")));
        QVERIFY(saveLogin(bob, Common::Md5(QStringLiteral("bob")), QStringLiteral("Bob")));

        const auto forget = [&](const QString &who) {
            return await<bool>([&](QObject *r, auto done) { m_accounts.forget(who, r, done); });
        };
        // Without a store forget() answers false, as saveLogin() does, but the entry still leaves
        // the settings, as the next lines show.
        QCOMPARE(forget(bob), std::optional<bool>(m_hasStore));
        QCOMPARE(Common::getConfig(RememberedAccounts::historyKey()), historyJson({{ann, "", "Ann"}}));
        // The last login was the forgotten one: the next start fills in nothing.
        QCOMPARE(Common::getConfig(RememberedAccounts::usernameKey()), QString());
        QCOMPARE(stored(bob), QStringLiteral("(none)"));
        QCOMPARE(stored(ann), m_hasStore ? annPassword : QStringLiteral("(none)"));

        const auto loaded = load();
        QVERIFY(loaded);
        QCOMPARE(loaded->username, QString());
        QCOMPARE(loaded->password, QString());
        QCOMPARE(loaded->history.size(), 1);
    }

    void goneReceiverGetsNothing()
    {
        Common::setConfig(RememberedAccounts::usernameKey(), account(QStringLiteral("ann")));
        bool answered = false;
        auto receiver = std::make_unique<QObject>();
        // Both calls are started and their receiver destroyed before control returns to the event
        // loop. `answered` outlives the receiver, so a callback that came anyway could still be
        // recorded.
        m_accounts.load(receiver.get(), [&answered](const RememberedLogin &) { answered = true; });
        m_accounts.saveLogin(account(QStringLiteral("bob")), "x", "Bob", receiver.get(),
                             [&answered](bool) { answered = true; });
        receiver.reset();
        // Store jobs run in order, so once this load answers the earlier ones have finished.
        QVERIFY(load());
        QVERIFY(!answered);
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
