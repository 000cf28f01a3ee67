/*
 * Checks the shared helpers with Qt Test: digests, text forms, delayed calls, stored settings,
 * translation, startup language and the choice of the service address. A slot whose name ends in
 * _data fills a table first, and the slot of the same name then runs once per row and fetches the
 * columns by name. Settings and the current locale belong to the whole process, so the slots that
 * use them set their own starting state before they check anything. The expected texts also rest
 * on the surroundings of the run, which must supply UTC as time zone and a French system locale.
 */
#include "common.h"
#include "manager.h"
#include "messages.h"
#include "serviceorigin.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

class TestCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The digests are 32 lower-case hex characters, and comparing QStrings is case-sensitive, so a
    // correct digest in upper case fails as well.
    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        // The test suite of RFC 1321.
        QTest::newRow("empty") << ""
                               << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("a") << "a"
                           << "0cc175b9c0f1b6a831c399e269772661";
        QTest::newRow("abc") << "abc"
                             << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("message digest") << "message digest"
                                        << "f96b697d7cb7938d525a2f31aaf161d0";
        QTest::newRow("alphabet") << "abcdefghijklmnopqrstuvwxyz"
                                  << "c3fcd3d76192e4007dfb496cca67e13b";
        QTest::newRow("alphanumeric") << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                      << "d174ab98d277d9f5a5611c2c9f419d9f";
        QTest::newRow("digits")
            << "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
            << "57edf4a22be3c955ac49da2e2107b67a";
        // This character is three bytes in UTF-8 (E4 B8 AD). The ASCII rows would pass with a
        // Latin-1 conversion too; this one fails unless the UTF-8 bytes are what gets hashed.
        QTest::newRow("UTF-8 bytes") << QStringLiteral("中") << "aed1dfbc31703955e64806b799b67645";
    }

    void md5()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(Common::Md5(text), digest);
    }

    void isImei_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("fifteen digits") << "860000000000001" << true;
        // Letters of both cases count, so the rule is fifteen ASCII letters or digits, not digits
        // alone.
        QTest::newRow("letters and digits mixed") << "86aB00000000Zz1" << true;
        QTest::newRow("thirteen digits") << "8600000000000" << false;
        QTest::newRow("sixteen digits") << "8600000000000012" << false;
        // Seven characters, a space and seven more make fifteen, so a check of the length alone
        // would accept this row.
        QTest::newRow("a space inside") << "8600000 0000001" << false;
        // Fifteen characters again, but the last is U+FF11. Unicode-aware tests such as
        // QChar::isDigit take it for a digit, so the check has to name the ASCII ranges.
        QTest::newRow("full-width digit") << QStringLiteral("86000000000000１") << false;
        QTest::newRow("empty") << "" << false;
        // In a regular expression $ also matches just before a final line feed. A pattern held by
        // ^ and $ would accept these fifteen letters with the line feed behind them; the whole
        // text has to match.
        QTest::newRow("fifteen and a trailing line feed") << "AGEHCFBDIJKLMNO\n" << false;
    }

    void isImei()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Common::isImei(text), expected);
    }

    void textForms()
    {
        // TZ is UTC for this test.
        QCOMPARE(StringExtension::firstLower(QStringLiteral("Device")), QStringLiteral("device"));
        // A null text has no first character, so it must come back as it is instead of being
        // indexed.
        QCOMPARE(StringExtension::firstLower(QString()), QString());
        // The argument is milliseconds since the epoch. 1709802330 s is 19789 whole days and 32730
        // s, and 32730 s is 9 h 5 min 30 s; the leading zeros are part of the form.
        QCOMPARE(Common::getTime(1709802330000), QStringLiteral("2024-03-07 09:05:30"));
        QCOMPARE(Common::getTime2(1709802330000), QStringLiteral("09:05:30"));
        // 8'640'000'000'000'000 ms is exactly 100,000,000 days. One millisecond more must give an
        // empty text instead of a date.
        QCOMPARE(Common::getTime(8'640'000'000'000'001), QString());
        // The current time differs from run to run, so the shape is checked: a date alone here, a
        // date with hours and minutes but no seconds below.
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(Common::getNow()).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                    .match(Common::getNow2())
                    .hasMatch());
        // The two clock readings are taken one after the other, so they may differ; a second
        // leaves room for a slow machine.
        QVERIFY(qAbs(Common::now() - QDateTime::currentMSecsSinceEpoch()) < 1000);

        const QList<QString> words{QStringLiteral("a"), QStringLiteral("b")};
        const auto indexed = IndexedIterable::mapIndexed(
            words, [](const QString &w, qsizetype i) { return w + QString::number(i); });
        QCOMPARE(indexed, QList<QString>({QStringLiteral("a0"), QStringLiteral("b1")}));
    }

    // Starts three delayed calls whose receivers fare differently: one lives on, one is destroyed
    // at the end of its block, one belongs to a parent marked as closed. Timers fire while
    // QTRY_VERIFY runs the event loop, so the receivers have met their fate before a delay can
    // end.
    void delayRunWaitsAndHonoursTheReceiver()
    {
        QElapsedTimer clock;
        clock.start();
        // -1 stands for not yet run, because 0 is a possible elapsed time.
        qint64 ranAfter = -1;
        QObject receiver;
        Common::delayRun(&receiver, [&] { ranAfter = clock.elapsed(); });
        // Declared outside the block, so a call that wrongly outlived its receiver would still
        // write to a living variable and be noticed.
        bool goneRan = false;
        {
            QObject gone;
            Common::delayRun(&gone, [&] { goneRan = true; });
        }
        // A page that has closed and waits for its deletion: its parts start nothing either.
        bool closedRan = false;
        QObject closedPage;
        // Declared after its parent on purpose: locals are destroyed in reverse order, so the
        // child goes first and leaves the parent's list. The other way round the parent would
        // delete an object that lives on the stack.
        QObject partOfIt(&closedPage);
        Common::delayRun(&partOfIt, [&] { closedRan = true; });
        // The mark is set after the call was started, and on the parent, not the receiver. The
        // check must therefore happen when the delay ends and climb from the receiver to its
        // parents.
        closedPage.setProperty(Common::closedPage, true);
        QTRY_VERIFY(ranAfter >= 0);
        // There is a lower bound alone, since a busy machine may fire a timer late.
        QVERIFY(ranAfter >= 290);
        // Posted after the three, so it runs after them.
        bool later = false;
        QTimer::singleShot(300, &receiver, [&] { later = true; });
        QTRY_VERIFY(later);
        // Read after the later timer has fired; any earlier, false could just mean that the delay
        // was still running.
        QVERIFY(!goneRan);
        QVERIFY(!closedRan);
    }

    // Keeps a missing key apart from an empty value: after removal the lookup gives nullopt, after
    // storing an empty text it gives an optional that holds one. Removing the key first makes the
    // result independent of earlier runs.
    void settingsStore()
    {
        const QString key = QStringLiteral("test_key");
        Common::removeConfig(key);
        QCOMPARE(Common::getConfig(key), std::nullopt);
        Common::setConfig(key, QStringLiteral("zh"));
        Common::setConfig(key, QStringLiteral("en"));
        QCOMPARE(Common::getConfig(key), std::optional<QString>(QStringLiteral("en")));
        Common::setConfig(key, QString());
        QCOMPARE(Common::getConfig(key), std::optional<QString>(QString()));
    }

    void translationLookup()
    {
        using Messages::InterfaceLocale;
        Messages::setCurrentLocale(InterfaceLocale{QStringLiteral("zh"), QString()});
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("鸣隼调度台"));
        Messages::setCurrentLocale(InterfaceLocale{QStringLiteral("zh"), QStringLiteral("TW")});
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("鸣隼调度台"));
        Messages::setCurrentLocale(InterfaceLocale{QStringLiteral("fr"), QStringLiteral("FR")});
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("Kestrel Console"));
        QCOMPARE(Messages::tr(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
        // iw is the former ISO 639 code for Hebrew and he the current one; the language must be
        // reported under the current code.
        Messages::setCurrentLocale(InterfaceLocale{QStringLiteral("iw"), QString()});
        QCOMPARE(Messages::currentLanguage(), QStringLiteral("he"));
        // Without a locale a lookup returns the key even for a title that exists, while the
        // language still reads en. That en is therefore no sign that English texts are in use.
        Messages::setCurrentLocale(std::nullopt);
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("appTitle"));
        QCOMPARE(Messages::currentLanguage(), QStringLiteral("en"));
    }

    // Runs prepareCore twice in one process, so the second run must read the store again and
    // replace the locale of the first. A saved zh beats the system locale; an empty text counts as
    // no choice and lets the system's French through.
    void startupLanguage()
    {
        // The test runs with a French system locale.
        Common::setConfig(QStringLiteral("lang"), QStringLiteral("zh"));
        Startup::prepareCore();
        QCOMPARE(Startup::prevSavedLang(), std::optional<QString>(QStringLiteral("zh")));
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("鸣隼调度台"));
        QCOMPARE(Manager::instance().appVersion, QStringLiteral(KESTREL_VERSION));

        Common::setConfig(QStringLiteral("lang"), QString());
        Startup::prepareCore();
        QCOMPARE(Messages::currentLanguage(), QStringLiteral("fr"));
        QCOMPARE(Messages::tr(QStringLiteral("appTitle")), QStringLiteral("Kestrel Console"));
        // A failing check above leaves the slot before this line, which does no harm to the next
        // run, as the slot overwrites the key at its start.
        Common::removeConfig(QStringLiteral("lang"));
    }

    // The rows fix the precedence: command line, then environment, then the saved address. Plain
    // http is accepted for loopback hosts and refused elsewhere.
    void serviceOrigin_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("apiBase"); // empty: refused

        // The first argument is the program's own name, so a list of one holds no option.
        const QStringList none{QStringLiteral("Kestrel")};
        // The slash at the end must go before /api/mini is appended, or the address would hold two
        // in a row.
        QTest::newRow("argument wins") << QStringList{"Kestrel", "--service", "https://dispatch.example.com/"}
                                       << "https://env.example.com"
                                       << "https://saved.example.com"
                                       << "https://dispatch.example.com/api/mini";
        QTest::newRow("argument with equals")
            << QStringList{"Kestrel", "--service=http://127.0.0.1:8080"} << ""
            << ""
            << "http://127.0.0.1:8080/api/mini";
        QTest::newRow("environment before saved") << none << "https://env.example.com"
                                                  << "https://saved.example.com"
                                                  << "https://env.example.com/api/mini";
        QTest::newRow("saved last") << none << ""
                                    << "https://saved.example.com:8443"
                                    << "https://saved.example.com:8443/api/mini";
        QTest::newRow("http to localhost") << none << "http://localhost:9000"
                                           << ""
                                           << "http://localhost:9000/api/mini";
        QTest::newRow("http to IPv6 loopback") << none << "http://[::1]:9000"
                                               << ""
                                               << "http://[::1]:9000/api/mini";
        QTest::newRow("http to 127.0.0.2") << none << "http://127.0.0.2"
                                           << ""
                                           << "http://127.0.0.2/api/mini";
        QTest::newRow("http elsewhere refused") << none << "http://dispatch.example.com"
                                                << ""
                                                << "";
        QTest::newRow("http to a private address refused") << none << "http://192.168.1.5"
                                                           << ""
                                                           << "";
        QTest::newRow("other scheme refused") << none << "ftp://dispatch.example.com"
                                              << ""
                                              << "";
        // A path appended behind ?x=1 would become part of the query instead of the path.
        QTest::newRow("query refused") << none << "https://dispatch.example.com/?x=1"
                                       << ""
                                       << "";
        QTest::newRow("not a URL") << none << "dispatch"
                                   << ""
                                   << "";
        QTest::newRow("nothing configured") << none << ""
                                            << ""
                                            << "";
        // An option without its value is an error, not an absent option: the valid environment
        // address must not step in for it.
        QTest::newRow("argument without value")
            << QStringList{"Kestrel", "--service"} << "https://env.example.com"
            << ""
            << "";
    }

    void serviceOrigin()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, saved);
        QFETCH(QString, apiBase);
        // An empty cell becomes nullopt, so the rows describe sources that are not set, not
        // sources set to an empty text.
        const auto optional = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
        const ServiceOrigin origin =
            ServiceOrigin::resolve(arguments, optional(environment), optional(saved));
        QCOMPARE(origin.isValid(), !apiBase.isEmpty());
        if (origin.isValid())
            QCOMPARE(origin.apiBase(), apiBase);
        else
            QVERIFY(!origin.error.isEmpty());
    }
};

// The GUI-less main creates a QCoreApplication, which gives the timers an event loop without
// needing a display. The .moc include after it is required because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
