/*
 * Presses keys in a signed-in console window that talks to a simulated server, and checks what
 * each shortcut does on the page it belongs to. A test opens a page, waits until the page is ready
 * and has the keyboard, sends the key, then polls for the effect: a route, a request count, a call
 * on the player or a window. Player and map are fakes put in through process-wide factories, so
 * the player's has to be taken out again after each test. The rest checks keys against text
 * fields, focused buttons, the list of shortcuts and the tooltips.
 */
#include "alerts.h"
#include "audioplayer.h"
#include "common.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fakemapview.h"
#include "fakeplayer.h"
#include "hands.h"
#include "keyboard.h"
#include "mapwindow.h"
#include "page/locgpslocation.h"
#include "recording.h"
#include "recordingfixture.h"
#include "records.h"
#include "shortcuts.h"
#include "sidemenu.h"
#include "ui/searchfield.h"
#include "ui/shortcutsoverview.h"
#include "webviewmap.h"

#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

class TestShortcuts : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // Collects the names of the calls made on the player. Tests compare this list as a whole, so
    // it has to be emptied just before the key under test.
    FakePlayers m_players;
    FakeMapFactory m_map;
    // The recording as the handler serves it, and also the source from which streamedFromBlock()
    // cuts the sound it expects.
    QByteArray m_talks;

    Sim::Server &server() { return m_console.server; }
    Navigator *navigator() const { return m_console.navigator; }
    // Takes the first of an entry's keys, so each id asked for here must have at least one.
    static QKeySequence first(Shortcuts::Id id) { return Shortcuts::entry(id).keys.first(); }

    ModalOverlay *overview() const
    {
        // A dialog can still be found while hidden. Hidden counts as closed here, so waiting for
        // !overview() ends as soon as it leaves the screen.
        ModalOverlay *shown = m_console.dialog("shortcutsOverview");
        return shown && shown->isVisible() ? shown : nullptr;
    }

    // Two speakers a second each, in turn: talks start at blocks 0, 5, 10, 15.
    static RecordingFile::Speech speech(int block)
    {
        // Integer division gives the talk's number: block 12 is in talk 2, which is even, so
        // speaker 20001 and a second value two above the base; block 7 is in talk 1, so speaker
        // 20002.
        return {block / 5 % 2 ? 20002u : 20001u, 1754187302u + quint32(block / 5)};
    }

    // GPS Location showing two devices, their first pass done.
    void showTwoOnTheMap()
    {
        navigator()->open(QStringLiteral("/gps"));
        QTRY_VERIFY(m_console.find(QStringLiteral("sel_device")));
        Hands::click(m_console.find(QStringLiteral("sel_device")));
        // The route name may carry a query after "?"; only the part before it is compared.
        QTRY_COMPARE(navigator()->currentName().section(u'?', 0, 0), QStringLiteral("/devicelist"));
        ConsoleSteps::pickDevices(m_console, {20001, 20008});
        QTRY_VERIFY(m_console.find(QStringLiteral("open_map_window")) &&
                    m_console.find(QStringLiteral("open_map_window"))->isVisible());
        // One request for each of the two devices. The count starts at zero because the caller
        // clears the requests before arranging the page.
        QTRY_COMPARE(server().requestCount(QStringLiteral("getRealLocation")), 2);
        // The first pass over, the page refreshes on its own interval from now on.
        auto *live = navigator()->currentPage()->findChild<LiveFixes *>();
        QVERIFY(live);
        // The refresh case expects the count to go from 2 to 4, so its key must not come before
        // the first pass has ended.
        QTRY_VERIFY(live->isRefreshing());
    }

    void openPlayback()
    {
        // Has to precede the opening of the page, so that the player the page gets is the fake.
        AudioPlayers::setFactoryForTesting(&m_players);
        REC_ITEM item;
        item.gid = 501;
        item.name = QStringLiteral("Patrol");
        item.date = QStringLiteral("2025-08-03");
        item.dlurl = server().origin() + QStringLiteral("/rec/keys.krec");
        item.fsize = m_talks.size();
        navigator()->open(QStringLiteral("/playback"), {}, QVariant::fromValue(item));
        // The recording is fetched over HTTP before it can play, hence the longer wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        // It plays, as a real player would say.
        m_players.last->listener.playerStateChanged(true, AudioPlayer::ProcessingState::ready);
        // Drops the "play" of the opening, so a test can expect exactly one "pause" after its key.
        m_players.calls.clear();
    }

    bool streamedFromBlock(int block) const
    {
        // The stream must be the AMR file header followed by the sound from that block to the end.
        // The 6 skips the header of the whole file and a block takes 130 bytes, so block 5 starts
        // at 6 + 5 * 130 = 656.
        return m_players.last &&
               m_players.last->streamed == "#!AMR\n" + Recording::read(m_talks).amr.mid(6 + block * 130);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the console starts, so settings are read and written in Qt's test locations
        // and not in the user's own.
        QStandardPaths::setTestModeEnabled(true);
        WebViewMap::setFactoryForTesting(&m_map);
        // Shortens the pause between two devices' requests, so the first pass over the map is soon
        // done.
        LocGpsLocationPage::deviceGapMs = 20;
        QVERIFY(m_console.start());
        server().loadSeed();
        QVERIFY(m_console.signIn());
        // Twenty blocks make four talks of five blocks each.
        m_talks = RecordingFile(20).speakers(speech).bytes();
        server().addPathHandler(QStringLiteral("/rec/"),
                                [this](const Sim::Request &, Sim::Exchange exchange) {
                                    // Reads m_talks when a request comes in, through the captured
                                    // this, so the object has to outlive the server's use of the
                                    // handler.
                                    exchange.reply(200, m_talks, "application/octet-stream");
                                });
    }

    void init()
    {
        navigator()->reset(QStringLiteral("/home"));
        ConsoleSteps::activateConsole(m_console);
    }

    void cleanup()
    {
        m_console.closeDialogs();
        navigator()->reset(QStringLiteral("/home"));
        // Closed pages are only marked for deletion. Destroying them here, before the player
        // factory is taken out, keeps them from living on into the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AudioPlayers::setFactoryForTesting(nullptr);
        m_players.calls.clear();
        Alerts::instance().clear();
        MapWindow::closeAll();
        // The map window's stored setting is emptied too, or one case would hand it on to the
        // next.
        Common::setConfig(MapWindow::settingKey(), QString());
    }

    // Each key on its page, and what it did there.
    void eachKeyActsOnItsPage()
    {
        // Each row names the case, brings the page up, gives the key and tells when the key has
        // worked. The done functions are polled, so they must only look and change nothing.
        const struct
        {
            const char *what;
            std::function<void()> arrange;
            QKeySequence key;
            std::function<bool()> done;
        } cases[] = {
            {"back", [this] { navigator()->open(QStringLiteral("/grouplist")); }, first(Shortcuts::Id::Back),
             [this] { return navigator()->currentName() == QStringLiteral("/home"); }},
            {"menu destination", [] {},
             Shortcuts::menuKey(int(SideMenu::destinationKeys().indexOf(QStringLiteral("mydevice")))),
             [this] { return navigator()->currentName() == QStringLiteral("/devicelist"); }},
            {"refresh",
             [this] {
                 navigator()->open(QStringLiteral("/devicelist"));
                 // The opening makes the first request and the key the second. Pressed earlier,
                 // the key would meet a page still waiting for its first answer.
                 QTRY_COMPARE_WITH_TIMEOUT(server().requestCount(QStringLiteral("getUserDeviceList")), 1,
                                           5000);
                 // Its first answer shown: from here on the page refreshes.
                 QTRY_VERIFY(m_console.find<QListView>(QStringLiteral("deviceList")) &&
                             m_console.find<QListView>(QStringLiteral("deviceList"))->model()->rowCount() >
                                 0);
             },
             first(Shortcuts::Id::Refresh),
             [this] { return server().requestCount(QStringLiteral("getUserDeviceList")) == 2; }},
            {"open the map window", [this] { showTwoOnTheMap(); }, QKeySequence(Qt::CTRL | Qt::Key_M),
             [] { return MapWindow::openWindows().size() == 1; }},
            {"refresh the map", [this] { showTwoOnTheMap(); }, first(Shortcuts::Id::Refresh),
             [this] { return server().requestCount(QStringLiteral("getRealLocation")) == 4; }},
            {"acknowledge",
             [this] {
                 Alert what;
                 what.subject = QStringLiteral("Gate");
                 Alerts::instance().raise(Alert::Kind::WentOffline, 20001, what);
                 Alerts::instance().raise(Alert::Kind::WentOffline, 20002, what);
                 navigator()->open(QStringLiteral("/alerts"));
             },
             first(Shortcuts::Id::Acknowledge),
             [] {
                 const QList<Alert> &all = Alerts::instance().entries();
                 // One press acknowledges one alert and leaves the other as it was.
                 return all.size() == 2 && !all.at(0).acknowledged && all.at(1).acknowledged;
             }},
            {"pause", [this] { openPlayback(); }, first(Shortcuts::Id::PlayPause),
             [this] { return m_players.calls == QStringList{QStringLiteral("pause")}; }},
            // Space too, while no field or button has the keyboard.
            {"pause by space", [this] { openPlayback(); }, QKeySequence(Qt::Key_Space),
             [this] { return m_players.calls == QStringList{QStringLiteral("pause")}; }},
            {"next talk", [this] { openPlayback(); }, first(Shortcuts::Id::NextTalk),
             [this] { return streamedFromBlock(5); }},
            {"previous talk",
             [this] {
                 // Five blocks last a second, so a position of 2500 ms is block 12, in the talk
                 // that starts at 10. The talk before it starts at block 5.
                 openPlayback();
                 // Heard: the third talk, blocks 10 to 14.
                 m_players.last->listener.positionChanged(2500);
             },
             first(Shortcuts::Id::PreviousTalk), [this] { return streamedFromBlock(5); }},
        };
        server().clearRequests();
        for (const auto &c : cases) {
            // Qt Test runs init() and cleanup() once around the whole function, so the loop calls
            // them itself to give each row a fresh start.
            init();
            // Cleared after the return to the home page, so requests made by that page do not
            // count towards the case.
            server().clearRequests();
            c.arrange();
            // A failed check inside arrange returns from the lambda only. Without this line the
            // key would be pressed on a page that never came up.
            QVERIFY2(!QTest::currentTestFailed(), c.what);
            // The page takes the keyboard once it shows.
            QTRY_VERIFY(Hands::focused());
            Hands::key(c.key);
            QTRY_VERIFY2_WITH_TIMEOUT(c.done(), c.what, 5000);
            cleanup();
        }
    }

    // "?" and space typed into a search field are text there, and open nothing.
    void typedKeysStayInTheField()
    {
        navigator()->open(QStringLiteral("/devicelist"));
        QTRY_VERIFY_WITH_TIMEOUT(m_console.find<SearchField>(QString()), 5000);
        QLineEdit *field = m_console.find<SearchField>(QString())->lineEdit();
        Hands::clickInto(field);
        // Both "?" and space are shortcuts elsewhere, so the text arriving whole shows that the
        // field got them first.
        Hands::type(QStringLiteral("a? b"));
        QCOMPARE(field->text(), QStringLiteral("a? b"));
        QVERIFY(!overview());
        QCOMPARE(navigator()->currentName(), QStringLiteral("/devicelist"));
    }

    // Space on a button the keyboard is on presses that button, and does not pause.
    void spaceOnAButtonPressesIt()
    {
        openPlayback();
        // Focus comes by Tab, as it would for a user without a mouse, and the button is not
        // pressed on the way.
        Keyboard::tabTo(m_console.find(QStringLiteral("nextTalk")));
        Hands::key(Qt::Key_Space);
        QTRY_VERIFY(streamedFromBlock(5));
        // A space that also reached the pause shortcut would add a second "pause".
        QCOMPARE(m_players.calls.count(QStringLiteral("pause")), 1); // the next talk's own
        QVERIFY(m_players.calls.endsWith(QStringLiteral("play")));
    }

    // F1 lists every key, the menu's destinations too; "?" outside a field opens it as well.
    void overviewListsEveryKey()
    {
        const QList<QPair<QString, QString>> rows = ShortcutsOverview::rows(SideMenu::destinationKeys());
        // Each key opens the dialog anew and Escape closes it, so the next key starts with nothing
        // open.
        for (const QKeySequence &key : Shortcuts::entry(Shortcuts::Id::Overview).keys) {
            Hands::key(key);
            QTRY_VERIFY(overview());
            QStringList names;
            QStringList keys;
            for (QLabel *label : overview()->findChildren<QLabel *>(QStringLiteral("shortcutName")))
                names.append(label->text());
            for (QLabel *label : overview()->findChildren<QLabel *>(QStringLiteral("shortcutKeys")))
                keys.append(label->text());
            // The equal count rules out rows beyond the shortcut table and the menu; the loop
            // below rules out missing ones.
            QCOMPARE(names.size(), int(Shortcuts::table().size() + SideMenu::destinationKeys().size()));
            for (const auto &[name, text] : rows) {
                QVERIFY2(names.contains(name), qPrintable(name));
                QVERIFY2(keys.contains(text), qPrintable(text));
            }
            // Written out here and not taken from rows(), so a change in how keys are spelled
            // shows up.
            QVERIFY(keys.contains(QStringLiteral("F1, ?")));
            QVERIFY(keys.contains(QStringLiteral("Ctrl+1")));
            Hands::key(Qt::Key_Escape);
            QTRY_VERIFY(!overview());
        }
    }

    void tooltipNamesItsKey()
    {
        navigator()->open(QStringLiteral("/grouplist"));
        QTRY_VERIFY(m_console.find(QStringLiteral("back")));
        // The key's text is built in the platform's native form, since that differs between
        // systems.
        QCOMPARE(
            m_console.find(QStringLiteral("back"))->toolTip(),
            QStringLiteral("Back (%1)").arg(first(Shortcuts::Id::Back).toString(QKeySequence::NativeText)));
        QCOMPARE(m_console.find(QStringLiteral("mygroup"))->toolTip(), QStringLiteral("My Groups (Ctrl+1)"));
    }
};

QTEST_MAIN(TestShortcuts)
#include "tst_shortcuts.moc"
