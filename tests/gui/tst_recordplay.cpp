#include "audioplayer.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fakeplayer.h"
#include "handles.h"
#include "keyboard.h"
#include "lists/talklistmodel.h"
#include "recording.h"
#include "recordingfixture.h"
#include "records.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/palette.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

#include <sys/stat.h>

namespace {

// Three speakers in turn, a second each; uid 99 is no longer in the group.
RecordingFile::Speech speechAt(int block)
{
    // Five blocks of 200 ms make one second, so block / 5 is both the turn and the seconds since
    // the start. Block 6 gives turn 1: uid 20002, one second in. Block 325 gives turn 65, and 65 %
    // 3 = 2, so uid 99.
    static const quint32 uids[] = {20001, 20002, 99};
    return {uids[(block / 5) % 3], 1754187302u + quint32(block / 5)};
}

// The uid 20001 comes twice, and the tests expect "Gate": the first name given for a uid counts.
// The uid 99 is left out on purpose and has to show as <Unknown>.
const char groupMembers[] =
    R"({"ret":0,"result":[{"uid":20001,"name":"Gate"},{"uid":20002,"name":"Yard"},{"uid":20001,"name":"Gate again"}]})";

// A day with a known talk pattern: a speaker change without a pause, one speaker's two talks
// parted by a pause, and a device that left the group. Local time is UTC+8 here.
//   talk 0: Gate       blocks  0-9   10:15:02  0:02
//   talk 1: Yard       blocks 10-24  10:15:04  0:03
//   talk 2: Gate       blocks 25-34  10:16:02  0:02
//   talk 3: Gate       blocks 35-39  10:16:12  0:01
//   talk 4: <Unknown>  blocks 40-44  10:16:13  0:01
//   talk 5: Yard       blocks 45-59  10:16:42  0:03
RecordingFile::Speech talkPatternAt(int block)
{
    // Where a talk starts at the second in which the one before would have gone on, there is no
    // pause: block 9 is second 1 and block 10 is second 2. Talk 2 ends in second 61 and talk 3
    // starts at second 70, which parts two talks of the same speaker.
    static const struct
    {
        int firstBlock;
        quint32 uid;
        quint32 start;
    } talks[] = {{0, 20001, 0},   {10, 20002, 2}, {25, 20001, 60},
                 {35, 20001, 70}, {40, 99, 71},   {45, 20002, 100}};
    // Finds the last talk that starts at or before the block, so the table must stay sorted by
    // firstBlock and begin with 0. Block 34 stops at t = 2 and gets second 60 + (34 - 25) / 5 =
    // 61, shown as 10:16:03.
    int t = 0;
    while (t + 1 < int(std::size(talks)) && talks[t + 1].firstBlock <= block)
        ++t;
    return {talks[t].uid, 1754187302u + talks[t].start + quint32(block - talks[t].firstBlock) / 5};
}

// The widgets that have painted since the log was last cleared.
class PaintLog : public QObject
{
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }

    bool painted(const QWidget *widget) const { return m_painted.contains(widget); }
    void clear() { m_painted.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted.insert(watched);
        return false;
    }

private:
    QSet<const QObject *> m_painted;
};

mode_t modeOf(const QString &path)
{
    // lstat looks at the entry itself, so a link is not taken for the file it points to. A path
    // that does not exist gives 0, which matches neither 0700 nor 0600.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Lets a Sim::Fault be stored in a QVariant, which the data table of
// speakersUnknownWhenTheGroupFails needs for its column.
Q_DECLARE_METATYPE(Sim::Fault)

class TestRecordPlay : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    FakePlayers m_players;
    // What the service's download address serves, by path.
    QHash<QString, QByteArray> m_files;
    // How far the latest serving of a path got, and whether the console closed it.
    struct Serving
    {
        qint64 sent = 0;
        bool closed = false;
    };
    QHash<QString, std::shared_ptr<Serving>> m_servings;
    // Set once in initTestCase(), after test mode has moved the standard locations away from the
    // user's own.
    QString m_folder;

    Sim::Server &server() { return m_console.server; }
    Navigator *navigator() const { return m_console.navigator; }
    // Looks a widget up by its object name and type. A widget of another type under that name is
    // not found, so callers name the type they need.
    template <typename T = QWidget> T *find(const char *name) const
    {
        return m_console.find<T>(QString::fromLatin1(name));
    }
    QString text(const char *name) const
    {
        auto *label = find<QLabel>(name);
        // A missing label gives a text that no test expects, so the comparison fails with a
        // readable message instead of a crash.
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool enabled(const char *name) const
    {
        auto *button = find<MyCircleButton>(name);
        // A button that cannot be found counts as not enabled.
        return button && !button->isDisabled();
    }

    // Sent in chunks of `chunk` bytes every 40 ms, closing the connection after `dropAfter`, or
    // sending nothing more after `stallAfter` while the connection stays open.
    void serveFiles()
    {
        server().addPathHandler(
            QStringLiteral("/rec/"), [this](const Sim::Request &request, Sim::Exchange exchange) {
                if (!m_files.contains(request.path)) {
                    exchange.reply(404, "not found", "text/plain");
                    return;
                }
                const QByteArray file = m_files.value(request.path);
                const qint64 chunk = Sim::queryValue(request, QStringLiteral("chunk")).toLongLong();
                const QString drop = Sim::queryValue(request, QStringLiteral("dropAfter"));
                const QString stall = Sim::queryValue(request, QStringLiteral("stallAfter"));
                const qint64 end = !drop.isEmpty()    ? drop.toLongLong()
                                   : !stall.isEmpty() ? stall.toLongLong()
                                                      : file.size();
                exchange.writeHead(200, "application/octet-stream", file.size());
                if (!exchange.socket())
                    return;
                auto serving = std::make_shared<Serving>();
                m_servings.insert(request.path, serving);
                QObject::connect(exchange.socket(), &QTcpSocket::disconnected, exchange.socket(),
                                 [serving] { serving->closed = true; });
                auto *timer = new QTimer(exchange.socket());
                timer->setInterval(40);
                auto next = [=]() mutable {
                    const qint64 upTo = std::min(end, chunk > 0 ? serving->sent + chunk : end);
                    exchange.writeBody(file.mid(serving->sent, upTo - serving->sent));
                    serving->sent = upTo;
                    if (serving->sent < end)
                        return;
                    timer->deleteLater();
                    if (!drop.isEmpty())
                        exchange.drop();
                };
                QObject::connect(timer, &QTimer::timeout, timer, next);
                next();
                if (serving->sent < end)
                    timer->start();
            });
    }

    // Makes the list entry that the page would be opened with. The size is looked up by the path
    // as given, so a path with a query finds no file and gets size 0.
    REC_ITEM item(const QString &path, qint64 gid = 501)
    {
        REC_ITEM item;
        item.gid = gid;
        item.name = QStringLiteral("Patrol");
        item.date = QStringLiteral("2025-08-03");
        item.dlurl = path.contains(u':') ? path : server().origin() + path;
        item.fsize = m_files.value(path).size();
        return item;
    }

    // Returns as soon as the page is built. Download, conversion and player creation go on in the
    // event loop, so callers have to wait for their outcome with a QTRY macro.
    void open(const REC_ITEM &recording)
    {
        navigator()->open(QStringLiteral("/playback"), {}, QVariant::fromValue(recording));
        QVERIFY(find("play"));
    }

    // The name depends on the folder and the gid but not on the date, so two recordings of one
    // group share their files. secondDayReplacesTheFirst relies on this.
    QString krec(qint64 gid = 501) const { return RecordingFiles::recordingPath(m_folder, gid); }
    QString amr(qint64 gid = 501) const { return RecordingFiles::amrPath(m_folder, gid); }

    // Everything in the private folder: no part file, no file of a cancelled download.
    QStringList folderEntries() const
    {
        // Hidden and system entries are listed too, so a leftover under a dotted name would also
        // be noticed. A folder that does not exist gives an empty list.
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QWidget *shownToast() const
    {
        for (QWidget *toast : m_console.window.findChildren<QWidget *>(QStringLiteral("toast"))) {
            if (toast->isVisible())
                return toast;
        }
        return nullptr;
    }

    // Where the handle's centre stands when the slider is at the value.
    static QPoint handleCentreAt(const QSlider *slider, int value)
    {
        const QRect groove = Handles::grooveOf(slider);
        const QRect handle = Handles::handleOf(slider);
        const int x = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value,
                                                      groove.width() - handle.width());
        return {groove.x() + x + handle.width() / 2, handle.center().y()};
    }

    // Drags the handle to where the value lies; the pixel it lands on gives a value close by.
    static void dragHandleTo(QSlider *slider, int value)
    {
        Hands::drag(slider, Handles::handleOf(slider).center(), handleCentreAt(slider, value));
    }

    // Takes the slider's handle and moves it right a pixel at a time until the slider stands where
    // `there` wants it, as a user drags while watching the time; the button stays down. Returns
    // where the pointer is.
    static QPoint dragHandleUntil(QSlider *slider, const std::function<bool(int value)> &there)
    {
        const QPoint grip = Handles::handleOf(slider).center();
        Hands::press(slider, grip);
        if (QTest::currentTestFailed() || !slider->isSliderDown())
            return grip;
        for (QPoint at = grip; at.x() < slider->width(); at.rx()++) {
            Hands::hover(slider, at);
            if (QTest::currentTestFailed() || there(slider->sliderPosition()))
                return at;
        }
        return grip;
    }

    // Opens the list and clicks the entry that reads the text.
    static void chooseIn(QComboBox *combo, const QString &text)
    {
        Hands::click(combo);
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        Hands::clickRow(list, list->model()->index(combo->findText(text), 0));
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(combo->currentText(), text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the cache location is read below; otherwise m_folder would be the
        // user's real cache, and cleanup() deletes that folder.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
        serveFiles();
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                       .filePath(QStringLiteral("recordings"));
        // 15 blocks last 3 s, short enough to let the real player reach the end. The trailing
        // bytes do not make up a block and must not turn into audio.
        m_files.insert(QStringLiteral("/rec/short.krec"),
                       RecordingFile(15).speakers(speechAt).trailing(10).bytes());
        // 400 blocks last 80 s, which leaves room to seek far into the recording.
        m_files.insert(QStringLiteral("/rec/long.krec"), RecordingFile(400).speakers(speechAt).bytes());
        // 7 blocks last 1.4 s, shown as 00:00:01, because the total is cut to whole seconds.
        m_files.insert(QStringLiteral("/rec/day2.krec"), RecordingFile(7).speakers(speechAt).bytes());
        m_files.insert(QStringLiteral("/rec/talks.krec"), RecordingFile(60).speakers(talkPatternAt).bytes());
    }

    void init()
    {
        m_servings.clear();
        server().setFault(QStringLiteral("getPocDeviceListInGroup"), {.body = QByteArray(groupMembers)});
        navigator()->reset(QStringLiteral("/home"));
        ConsoleSteps::activateConsole(m_console);
    }

    void cleanup()
    {
        navigator()->reset(QStringLiteral("/home"));
        // The closed page goes now, and its player with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AudioPlayers::setFactoryForTesting(nullptr);
        m_players.calls.clear();
        m_players.last = nullptr;
        server().clearFaults();
        Toast::hide();
        QDir(m_folder).removeRecursively();
    }

    // The real media module, offscreen and without a sound card: the recording plays to its end,
    // and the page goes back to the start, ready to play again.
    void playsARecordingToItsEnd()
    {
        server().clearRequests();
        open(item(QStringLiteral("/rec/short.krec")));
        QCOMPARE(text("groupName"), QStringLiteral("Patrol"));
        QCOMPARE(text("recordDate"), QStringLiteral("2025-08-03"));
        QCOMPARE(text("total"), QStringLiteral("-:-:-"));
        QVERIFY(!enabled("play") && !enabled("pause"));

        QTRY_VERIFY_WITH_TIMEOUT(enabled("pause"), 10000);
        QVERIFY(!enabled("play"));
        QCOMPARE(text("total"), QStringLiteral("00:00:03"));
        QVERIFY(m_console.visibleToasts().isEmpty());
        // The speakers were asked before the file was fetched.
        QStringList asked;
        for (const Sim::Request &request : server().requests())
            asked.append(request.method);
        QVERIFY(asked.indexOf(QStringLiteral("getPocDeviceListInGroup")) <
                asked.indexOf(QStringLiteral("/rec/short.krec")));

        QTRY_VERIFY_WITH_TIMEOUT(find<QSlider>("slider")->value() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(enabled("play"), 15000);
        QVERIFY(!enabled("pause"));
        QCOMPARE(text("position"), QStringLiteral("00:00:00"));
        QCOMPARE(find<QSlider>("slider")->value(), 0);
        QVERIFY(text("speaker").contains(QStringLiteral(" @ ")));

        // Both files are the user's alone, in a folder only the user may enter.
        QCOMPARE(modeOf(m_folder), mode_t(0700));
        QCOMPARE(modeOf(krec()) & 077, mode_t(0));
        QCOMPARE(modeOf(amr()), mode_t(0600));
        QCOMPARE(QFileInfo(amr()).size(), 6 + 15 * 130);

        // Play starts again from the start.
        Hands::click(find("play"));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("pause"), 5000);
    }

    // Dragging into the middle of a long recording plays on from there, with the real player.
    void seeksIntoTheMiddle()
    {
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("pause"), 10000);
        auto *slider = find<QSlider>("slider");
        dragHandleTo(slider, 24500);
        QCOMPARE(slider->value() / 1000, 24);
        QTRY_COMPARE_WITH_TIMEOUT(text("position"), QStringLiteral("00:00:25"), 5000);
        QVERIFY(enabled("pause"));
    }

    void speakerAndTimeFollowThePosition_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("position");

        // Block 6 at 1.39 s: the second speaker's first second. Local time is UTC+8 here.
        QTest::newRow("1.39 s") << qint64(1390) << "Yard @ 10:15:03"
                                << "00:00:01";
        QTest::newRow("first block") << qint64(0) << "Gate @ 10:15:02"
                                     << "00:00:00";
        // 2000 ms is block 10, the first of the third turn, whose uid 99 has no name in the group.
        QTest::newRow("device that left the group") << qint64(2000) << "<Unknown> @ 10:15:04"
                                                    << "00:00:02";
        // 80000 ms would be block 400, one past the last block, 399. The speaker line then stays
        // as the report for position 0 left it.
        QTest::newRow("past the last block keeps the line") << qint64(80000) << "Gate @ 10:15:02"
                                                            << "00:01:20";
        // Guards the 64-bit path: 3,000,000 s is 833 h 20 min, and the value in milliseconds does
        // not fit an int.
        QTest::newRow("past 2^31 ms") << qint64(3'000'000'000) << "Gate @ 10:15:02"
                                      << "833:20:00";
    }

    void speakerAndTimeFollowThePosition()
    {
        QFETCH(qint64, positionMs);
        QFETCH(QString, speaker);
        QFETCH(QString, position);
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.last && m_players.calls.contains(QStringLiteral("play")), 5000);
        // After loading, the player is given the converted AMR file, not the downloaded recording.
        QCOMPARE(m_players.calls.first(), QStringLiteral("file ") + amr());
        // With the fake player no position has been reported yet, so there is neither a speaker
        // nor a time to show.
        QCOMPARE(text("speaker"), QStringLiteral(" @ "));
        QCOMPARE(text("total"), QStringLiteral("00:01:20"));

        // Gives the line a known first value, which the rows past the last block expect to find
        // unchanged.
        m_players.last->listener.positionChanged(0);
        m_players.last->listener.positionChanged(positionMs);
        QCOMPARE(text("speaker"), speaker);
        QCOMPARE(text("position"), position);
        // A position the blocks do not reach holds the slider at its end.
        QCOMPARE(find<QSlider>("slider")->value(), int(qMin<qint64>(positionMs / 1000 * 1000, 80000)));
    }

    void dragPausesSeeksAndPlays()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        m_players.calls.clear();

        auto *slider = find<QSlider>("slider");
        // Within 65 s, and off the whole second, so that the slider is seen to keep its own value.
        // Taking the handle paused; moving it only shows the place.
        const QPoint at =
            dragHandleUntil(slider, [](int value) { return value / 1000 == 65 && value % 1000 > 0; });
        QCOMPARE(m_players.calls, QStringList{QStringLiteral("pause")});
        QCOMPARE(text("position"), QStringLiteral("00:01:05"));
        const int dragged = slider->sliderPosition();
        QCOMPARE(slider->value(), dragged);
        QVERIFY(dragged % 1000 > 0);
        Hands::release(slider, at);
        // From block 325 on, and its positions count from there.
        QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));
        const QByteArray audio = Recording::read(m_files.value(QStringLiteral("/rec/long.krec"))).amr;
        QCOMPARE(m_players.last->streamed, "#!AMR\n" + audio.mid(6 + 325 * 130));
        m_players.last->listener.positionChanged(1390);
        QCOMPARE(text("position"), QStringLiteral("00:01:06"));
        QCOMPARE(text("speaker"), QStringLiteral("Gate @ 10:16:08"));

        // A machine without a sound device plays in silence, and the page says so.
        QVERIFY(!find("noSound")->isVisible());
        m_players.last->listener.silent();
        QTRY_VERIFY(find("noSound")->isVisible());
        QCOMPARE(text("noSound"),
                 QStringLiteral("No sound device: the recording plays, but nothing can be heard."));

        // The end goes back to the whole file, paused at its start, and play starts it again.
        m_players.calls.clear();
        m_players.last->listener.processingStateChanged(AudioPlayer::ProcessingState::completed);
        QCOMPARE(m_players.calls, (QStringList{QStringLiteral("file ") + amr(), "pause"}));
        QCOMPARE(text("position"), QStringLiteral("00:00:00"));
        QTRY_VERIFY(enabled("play"));
        m_players.calls.clear();
        Hands::click(find("play"));
        QCOMPARE(m_players.calls, QStringList{"play"});
        QVERIFY(enabled("pause"));
        m_players.last->listener.positionChanged(1400);
        QCOMPARE(text("position"), QStringLiteral("00:00:01"));

        // Leaving pauses and stops the player, and the page disposes of it.
        m_players.calls.clear();
        Hands::click(find("back"));
        QTRY_COMPARE(m_players.calls, (QStringList{"pause", "stop", "disposed"}));
    }

    // The track, as a user clicks it and steps along it with the keys: each jump pauses, shows the
    // new place at once, plays the stream from its block and plays on, as a drag's end does.
    void trackClickAndKeysSeek()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        const QByteArray audio = Recording::read(m_files.value(QStringLiteral("/rec/long.krec"))).amr;
        auto *slider = find<QSlider>("slider");
        const auto streamedFrom = [&](int valueMs) {
            return m_players.last->streamed == "#!AMR\n" + audio.mid(6 + valueMs / 200 * 130);
        };

        m_players.calls.clear();
        Hands::click(slider, QPoint(slider->width() * 3 / 4, slider->height() / 2));
        QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));
        int at = slider->value() / 1000 * 1000;
        QVERIFY2(at > 50000 && at < 70000, qPrintable(QString::number(at)));
        QCOMPARE(text("position"), RecordingText::clock(at / 1000));
        QVERIFY(streamedFrom(at));
        m_players.last->listener.positionChanged(0);
        QCOMPARE(slider->value(), at);

        const struct
        {
            Qt::Key key;
            int stepMs;
        } steps[] = {{Qt::Key_Right, 1000},   {Qt::Key_Left, -1000},      {Qt::Key_Up, 1000},
                     {Qt::Key_PageUp, 10000}, {Qt::Key_PageDown, -10000}, {Qt::Key_Down, -1000}};
        // The click gave the slider the keyboard.
        QCOMPARE(Hands::focused(), slider);
        for (const auto &step : steps) {
            m_players.calls.clear();
            Hands::key(step.key);
            at += step.stepMs;
            QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));
            QCOMPARE(slider->value(), at);
            QCOMPARE(text("position"), RecordingText::clock(at / 1000));
            QVERIFY(streamedFrom(at));
            // The player's next report counts from where the stream starts.
            m_players.last->listener.positionChanged(0);
            QCOMPARE(slider->value(), at);
        }
    }

    // The group's devices cannot be had: the recording still downloads and plays, every speaker
    // unknown.
    void speakersUnknownWhenTheGroupFails_data()
    {
        QTest::addColumn<Sim::Fault>("fault");
        // The request itself succeeds here and the refusal is in the body; the other two rows fail
        // at the HTTP and the connection level.
        QTest::newRow("refused") << Sim::Fault{.body = QByteArray(R"({"ret":1,"msg":"Group not found"})")};
        QTest::newRow("server error") << Sim::Fault{.status = 500, .body = QByteArray("busy")};
        QTest::newRow("connection dropped") << Sim::Fault{.drop = true};
    }

    void speakersUnknownWhenTheGroupFails()
    {
        QFETCH(Sim::Fault, fault);
        server().clearRequests();
        // Replaces the answer that init() set for the same method.
        server().setFault(QStringLiteral("getPocDeviceListInGroup"), fault);
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        QCOMPARE(server().requestCount(QStringLiteral("/rec/long.krec")), 1);
        m_players.last->listener.positionChanged(1390);
        // Only the name is lost: the time comes from the recording itself, so it is the same as
        // with a working group.
        QCOMPARE(text("speaker"), QStringLiteral("<Unknown> @ 10:15:03"));
    }

    // The AMR file cannot be written (its name is taken by a folder), or the player cannot play:
    // the console says why and stays usable.
    void conversionAndPlayerFailures()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        QVERIFY(QDir().mkpath(amr()));
        open(item(QStringLiteral("/rec/day2.krec")));
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts().value(0).left(27),
                                  QStringLiteral("000000000 -> cannot replace"), 5000);
        QVERIFY2(m_console.visibleToasts().value(0).endsWith(amr() + QStringLiteral(": Is a directory")),
                 qPrintable(m_console.visibleToasts().value(0)));
        QVERIFY(!m_players.last);
        QCOMPARE(text("total"), QStringLiteral("00:00:01"));
        m_console.waitForToastsToGo();
        Hands::click(find("saveAs"));
        QVERIFY(!m_console.window.findChild<QFileDialog *>());
        Hands::click(find("back"));
        QDir(amr()).removeRecursively();

        open(item(QStringLiteral("/rec/day2.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        m_players.last->listener.failed(QStringLiteral("Could not decode the stream"));
        QCOMPARE(m_console.visibleToasts(), QStringList{"1111111111111 -> Could not decode the stream"});
    }

    // The real player reaches the end of a stream that a seek started: back to the start of the
    // whole file, paused, and play starts it again.
    void completesAfterASeek()
    {
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(enabled("pause"), 10000);
        auto *slider = find<QSlider>("slider");
        dragHandleTo(slider, 78500);
        QCOMPARE(slider->value() / 1000, 78);
        QTRY_COMPARE_WITH_TIMEOUT(text("position"), QStringLiteral("00:01:19"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(enabled("play"), 10000);
        QVERIFY(!enabled("pause"));
        QCOMPARE(text("position"), QStringLiteral("00:00:00"));
        QCOMPARE(slider->value(), 0);

        // Play starts the whole file again. Whether the media stack then moves on is not checked
        // here: pressed while it still loads the file, on a machine whose CPUs are all busy, it
        // may end the file at once. The stand-in player's case checks what the page asks of it.
        Hands::click(find("play"));
        QVERIFY(enabled("pause"));
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("not found") << "/rec/missing.krec";
        // Sends the first 35000 bytes of a body announced as longer and then closes the
        // connection.
        QTest::newRow("cut half-way") << "/rec/long.krec?chunk=8000&dropAfter=35000";
        // Addresses with a colon reach the page unchanged. Neither this scheme nor the next may be
        // fetched, and both end in the same message as a failed download.
        QTest::newRow("local file") << "file:///etc/hostname";
        QTest::newRow("another scheme") << "ftp://127.0.0.1/rec/long.krec";
        QTest::newRow("no address") << "";
    }

    void downloadFailures()
    {
        QFETCH(QString, address);
        AudioPlayers::setFactoryForTesting(&m_players);
        REC_ITEM recording = item(address);
        if (address.isEmpty())
            recording.dlurl.clear();
        open(recording);
        QTRY_COMPARE_WITH_TIMEOUT(m_console.visibleToasts(),
                                  QStringList{QStringLiteral("Download audio data failed.")}, 5000);
        QVERIFY(!enabled("play") && !enabled("pause"));
        QCOMPARE(text("total"), QStringLiteral("-:-:-"));
        QCOMPARE(folderEntries(), QStringList());
        QVERIFY(!m_players.last);

        // Save as has nothing to save.
        m_console.waitForToastsToGo(5000);
        Hands::click(find("saveAs"));
        QVERIFY(!m_console.window.findChild<QFileDialog *>());
        // Nothing holds the operator on the page.
        Hands::click(find("back"));
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/home"));
    }

    // While the download's toast is up, a click where the back button or a link lies lands on the
    // toast: the page stays, opens nothing, and plays once the download is done.
    void clicksUnderTheDownloadToastAreLost()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec?chunk=2000")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_console.visibleToasts().isEmpty() && m_console.visibleToasts().first().endsWith(u'%'), 5000);
        for (const char *name : {"back", "saveAs", "saveWav", "mygroup"}) {
            // Each report puts up a toast of its own.
            QWidget *toast = shownToast();
            QVERIFY2(toast, name);
            QWidget *beneath = find(name);
            Hands::click(toast, toast->mapFrom(&m_console.window,
                                               beneath->mapTo(&m_console.window, beneath->rect().center())));
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 10000);
        QCOMPARE(navigator()->currentName(), QStringLiteral("/playback"));
        QVERIFY(!m_console.window.findChild<QFileDialog *>());
    }

    // A double click does what one click does: one play, one pause, one talk, one save dialog.
    void doubleClicksActOnce()
    {
        openTalks();
        Hands::doubleClick(find("play"));
        QCOMPARE(m_players.calls, QStringList{"play"});

        m_players.last->listener.playerStateChanged(true, AudioPlayer::ProcessingState::ready);
        m_players.calls.clear();
        Hands::doubleClick(find("pause"));
        QCOMPARE(m_players.calls, QStringList{"pause"});

        m_players.calls.clear();
        Hands::doubleClick(talkList()->viewport(),
                           talkList()->visualRect(talkList()->model()->index(2, 0)).center());
        QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));

        for (const char *link : {"saveAs", "saveWav", "saveTalkWav"}) {
            Hands::doubleClick(find(link));
            const QList<QFileDialog *> dialogs = m_console.window.findChildren<QFileDialog *>();
            QVERIFY2(dialogs.size() == 1, link);
            QTRY_VERIFY(dialogs.first()->isVisible());
            const QPointer<QFileDialog> dialog = dialogs.first();
            Hands::key(Qt::Key_Escape);
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            ConsoleSteps::activateConsole(m_console);
        }
    }

    void leavingMidDownloadCancelsCleanly()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec?chunk=4000")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_console.visibleToasts().isEmpty() && m_console.visibleToasts().first().endsWith(u'%'), 5000);
        QVERIFY(m_console.visibleToasts().first().startsWith(QStringLiteral("Downloading... ")));
        // The toast takes the pointer; the keyboard still reaches the side menu.
        Keyboard::tabTo(find("mygroup"));
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/grouplist"));
        QTRY_VERIFY(m_console.visibleToasts().isEmpty());
        // The console closed the connection before the file's end: the download was given up, not
        // finished, and whatever it would leave is left by then.
        const std::shared_ptr<Serving> serving = m_servings.value(QStringLiteral("/rec/long.krec"));
        QVERIFY(serving);
        QTRY_VERIFY_WITH_TIMEOUT(serving->closed, 10000);
        QVERIFY(serving->sent < m_files.value(QStringLiteral("/rec/long.krec")).size());
        QCOMPARE(folderEntries(), QStringList());
        QVERIFY(!m_players.last);
    }

    // A download that stops half-way, its connection open, leaves the operator free to leave once its
    // toast has gone, long before the transfer gives up.
    void stalledDownloadDoesNotHoldThePage()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec?chunk=8000&stallAfter=35000")));
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_console.visibleToasts().isEmpty() && m_console.visibleToasts().first().endsWith(u'%'), 5000);
        m_console.waitForToastsToGo(10000);
        QCOMPARE(text("total"), QStringLiteral("-:-:-"));
        Hands::click(find("back"));
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/home"));
        QTRY_COMPARE(folderEntries(), QStringList());
        QVERIFY(!m_players.last);
    }

    // The same group on two days: the names are reused, and the second day's audio is all there is.
    void secondDayReplacesTheFirst()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/long.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        Hands::click(find("back"));
        m_players.calls.clear();
        open(item(QStringLiteral("/rec/day2.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        QCOMPARE(text("total"), QStringLiteral("00:00:01"));
        QFile file(amr());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Recording::read(m_files.value(QStringLiteral("/rec/day2.krec"))).amr);
        QCOMPARE(QFileInfo(krec()).size(), m_files.value(QStringLiteral("/rec/day2.krec")).size());
    }

    // Save as works while the page is open; once it closes no recorded talk is left on disk.
    void savesAsWhileOpenAndLeavesNoFile()
    {
        // The page keeps ordering its Tab chain while the dialog, a window of its own, is open.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("setTabOrder")));
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/day2.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        Hands::click(find("saveAs"));
        QPointer<QFileDialog> dialog = m_console.window.findChild<QFileDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("record.amr"));
        // Not wherever the console was started from.
        QCOMPARE(dialog->directory().absolutePath(), QDir(Common::saveFolder()).absolutePath());
        // Playing on meanwhile: the page redraws its position, the dialog's controls stay out of
        // its Tab chain.
        for (int ms = 200; ms <= 1000; ms += 200) {
            m_players.last->listener.positionChanged(ms);
            QCoreApplication::processEvents();
        }

        QTemporaryDir chosen;
        const QString path = chosen.filePath(QStringLiteral("patrol.amr"));
        Hands::retypeInto(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), path);
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        ConsoleSteps::activateConsole(m_console);
        QTRY_COMPARE(m_console.visibleToasts(),
                     QStringList{QStringLiteral("Audio file saved to %1.").arg(path)});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), Recording::read(m_files.value(QStringLiteral("/rec/day2.krec"))).amr);
        QVERIFY(QFileInfo::exists(krec()) && QFileInfo::exists(amr()));

        m_console.waitForToastsToGo();
        Hands::click(find("back"));
        QTRY_COMPARE(m_players.calls.value(m_players.calls.size() - 1), QStringLiteral("disposed"));
        QVERIFY(!QFileInfo::exists(krec()));
        QVERIFY(!QFileInfo::exists(amr()));
        QCOMPARE(folderEntries(), QStringList());
        QVERIFY(QFileInfo::exists(path));
    }

    // ---- Talks: the list, the speaker filter, next talk and the coloured timeline ----

private:
    // The helpers stand in a plain private section because Qt Test runs private slots as tests.
    QListView *talkList() const { return find<QListView>("talkList"); }

    // The rows as assistive technology reads them: speaker, start time, length.
    QStringList talkRows() const
    {
        QStringList rows;
        // Asks the view for its model, so the rows are the ones shown, already narrowed by the
        // speaker filter.
        const QAbstractItemModel *model = talkList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append(model->index(row, 0).data(Qt::AccessibleTextRole).toString());
        return rows;
    }

    // The rows marked as being heard.
    QList<int> playingRows() const
    {
        // Row numbers count the rows shown, so the same talk can have another number once a filter
        // is chosen.
        QList<int> rows;
        const QAbstractItemModel *model = talkList()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(TalkListModel::PlayingRole).toBool())
                rows.append(row);
        }
        return rows;
    }

    void openTalks()
    {
        AudioPlayers::setFactoryForTesting(&m_players);
        open(item(QStringLiteral("/rec/talks.krec")));
        QTRY_VERIFY_WITH_TIMEOUT(m_players.calls.contains(QStringLiteral("play")), 5000);
        // Drops the calls made while loading, so that tests see only what their own actions cause.
        m_players.calls.clear();
    }

    // The names of the legend's entries as shown.
    QStringList legendTexts() const
    {
        QStringList texts;
        for (const QLabel *label : find("legend")->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts.append(label->text());
        }
        return texts;
    }

    // Works for talks.krec only. Block 25 starts at byte 6 + 25 * 130 = 3256, and a fresh header
    // is expected in front of it.
    bool streamedFromBlock(int block) const
    {
        const QByteArray audio = Recording::read(m_files.value(QStringLiteral("/rec/talks.krec"))).amr;
        return m_players.last->streamed == "#!AMR\n" + audio.mid(6 + block * 130);
    }

private Q_SLOTS:
    void showsTheTalksTheirSpeakersAndColours()
    {
        openTalks();
        QCOMPARE(talkRows(),
                 (QStringList{"Gate, 10:15:02, 0:02", "Yard, 10:15:04, 0:03", "Gate, 10:16:02, 0:02",
                              "Gate, 10:16:12, 0:01", "<Unknown>, 10:16:13, 0:01", "Yard, 10:16:42, 0:03"}));
        auto *filter = find<QComboBox>("speakerFilter");
        QStringList choices;
        for (int i = 0; i < filter->count(); ++i)
            choices.append(filter->itemText(i));
        // Speakers are listed once each, in the order in which they are first heard, after the
        // entry for all of them.
        QCOMPARE(choices, (QStringList{"All", "Gate", "Yard", "<Unknown>"}));

        QStringList legend;
        for (QLabel *label : find("legend")->findChildren<QLabel *>()) {
            // Labels without text carry no name and are passed over.
            if (!label->text().isEmpty())
                legend.append(label->text());
        }
        QCOMPARE(legend, (QStringList{"Gate", "Yard", "<Unknown>"}));

        // Along the groove, one band per talk in its speaker's colour, in order: a speaker's two
        // talks in a row stay apart.
        auto *slider = find<QSlider>("slider");
        const QImage groove = slider->grab().toImage();
        const QList<QColor> colours{Palette::speakerColour(0), Palette::speakerColour(1),
                                    Palette::speakerColour(2)};
        QList<int> bands;
        int last = -1;
        for (int x = 0; x < groove.width(); ++x) {
            // Only an exact colour match counts; any other pixel, such as one in the gap between
            // two bands, gives -1.
            const int speaker = int(colours.indexOf(groove.pixelColor(x, groove.height() / 2)));
            if (speaker >= 0 && speaker != last)
                bands.append(speaker);
            // Also takes over the -1 of a gap. That is what makes Gate's talks 2 and 3 count as
            // two bands, 0 and 0, instead of one.
            last = speaker;
        }
        QCOMPARE(bands, (QList<int>{0, 1, 0, 0, 2, 1}));
    }

    // A position report redraws what it moves, the place and the speaker line; the buttons, their
    // pictures, the total, the links and the talks stay as they are painted.
    void positionReportsRedrawOnlyThePlace()
    {
        openTalks();
        m_players.last->listener.playerStateChanged(true, AudioPlayer::ProcessingState::ready);
        // A tooltip coming up where the pointer rests repaints what it covers: it rests on a label
        // without one.
        Hands::hover(find("groupName"));
        QToolTip::hideText();
        PaintLog log;
        // Into Yard's first talk, which runs from 2 s to 5 s.
        m_players.last->listener.positionChanged(2000);
        // A toast going, or the page still fading in, repaints everything under it.
        m_console.waitForToastsToGo();
        QTRY_VERIFY(!m_console.navigator->currentPage()->graphicsEffect());
        // The speakers' names are in and their legend shown: nothing of the page is still arriving.
        QTRY_VERIFY(legendTexts().contains(QStringLiteral("Yard")));
        auto *position = find("position");
        auto *slider = find("slider");
        // Whatever was still to paint has been painted once the place has.
        QTRY_VERIFY(log.painted(position) && log.painted(slider));
        // The window laid out and painted whole now leaves nothing due from before the reports below.
        QCoreApplication::sendPostedEvents();
        m_console.window.repaint();
        log.clear();

        for (const qint64 ms : {2400, 3000, 3600, 4200, 4800})
            m_players.last->listener.positionChanged(ms);
        QTRY_VERIFY(log.painted(position) && log.painted(slider));
        QCOMPARE(text("position"), QStringLiteral("00:00:04"));
        QCOMPARE(text("speaker"), QStringLiteral("Yard @ 10:15:06"));
        QStringList repainted;
        for (const char *name : {"play", "pause", "total", "groupName", "recordDate", "saveAs", "saveWav",
                                 "legend", "speakerFilter", "nextTalk"}) {
            QWidget *widget = find(name);
            QVERIFY2(widget, name);
            QList<QWidget *> parts = widget->findChildren<QWidget *>();
            parts.append(widget);
            for (const QWidget *part : std::as_const(parts)) {
                if (log.painted(part))
                    repainted.append(QLatin1String(name));
            }
        }
        if (log.painted(talkList()->viewport()))
            repainted.append(QStringLiteral("talkList"));
        QCOMPARE(repainted, QStringList());
    }

    // A talk chosen with a click or the keyboard plays from its first block: the speaker line
    // names its speaker and time, and its row is the one marked.
    void choosingATalkPlaysItFromItsStart()
    {
        openTalks();
        const struct
        {
            int row;
            bool keyboard;
            int block;
            const char *speaker;
            const char *position;
        } cases[] = {{2, false, 25, "Gate @ 10:16:02", "00:00:05"},
                     {4, true, 40, "<Unknown> @ 10:16:13", "00:00:08"},
                     {1, false, 10, "Yard @ 10:15:04", "00:00:02"}};
        for (const auto &c : cases) {
            m_players.calls.clear();
            const QModelIndex row = talkList()->model()->index(c.row, 0);
            if (c.keyboard) {
                // From the row clicked before, down to this one.
                QCOMPARE(Hands::focused(), talkList());
                for (int r = talkList()->currentIndex().row(); r < c.row; ++r)
                    Hands::key(Qt::Key_Down);
                QCOMPARE(talkList()->currentIndex(), row);
                Hands::key(Qt::Key_Return);
            } else {
                Hands::clickRow(talkList(), row);
            }
            QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));
            QVERIFY(streamedFromBlock(c.block));
            QCOMPARE(text("speaker"), QLatin1String(c.speaker));
            QCOMPARE(text("position"), QLatin1String(c.position));
            QCOMPARE(playingRows(), QList<int>{c.row});
            // The player counts from the stream's start, which is the talk's first block.
            m_players.last->listener.positionChanged(0);
            QCOMPARE(text("speaker"), QLatin1String(c.speaker));
            QCOMPARE(playingRows(), QList<int>{c.row});
        }
    }

    void theMarkedTalkFollowsPlayback_data()
    {
        QTest::addColumn<QString>("speaker"); // the filter's choice
        QTest::addColumn<QList<qint64>>("positionsMs");
        QTest::addColumn<QList<int>>("marked"); // -1: no row

        // The values lie on both sides of the borders: 1999 ms is block 9 and still talk 0, 2000
        // ms is block 10 and talk 1. At 20000 ms, past the 12 s of audio, the last talk stays
        // marked.
        QTest::newRow("all talks") << "All" << QList<qint64>{0, 1999, 2000, 5000, 7999, 8000, 11900, 20000}
                                   << QList<int>{0, 0, 1, 2, 3, 4, 5, 5};
        QTest::newRow("one speaker's")
            << "Gate" << QList<qint64>{0, 2000, 5000, 7000, 9000} << QList<int>{0, -1, 1, 2, -1};
    }

    void theMarkedTalkFollowsPlayback()
    {
        QFETCH(QString, speaker);
        QFETCH(QList<qint64>, positionsMs);
        QFETCH(QList<int>, marked);
        openTalks();
        chooseIn(find<QComboBox>("speakerFilter"), speaker);
        for (qsizetype i = 0; i < positionsMs.size(); ++i) {
            m_players.last->listener.positionChanged(positionsMs.at(i));
            QCOMPARE(playingRows(), marked.at(i) < 0 ? QList<int>() : QList<int>{marked.at(i)});
        }
    }

    // Narrowed to one speaker from the keyboard, next talk plays that speaker's next talk after the
    // place being heard, until there is none.
    void filterNarrowsAndNextTalkFollowsTheSpeaker()
    {
        openTalks();
        auto *filter = find<QComboBox>("speakerFilter");
        auto *next = find<MyButton>("nextTalk");
        Keyboard::tabTo(filter);
        Hands::key(Qt::Key_Down);
        QCOMPARE(filter->currentText(), QStringLiteral("Gate"));
        QCOMPARE(talkRows(),
                 (QStringList{"Gate, 10:15:02, 0:02", "Gate, 10:16:02, 0:02", "Gate, 10:16:12, 0:01"}));

        // Heard now: Yard's first talk.
        m_players.last->listener.positionChanged(3000);
        const struct
        {
            int block;
            const char *speaker;
        } steps[] = {{25, "Gate @ 10:16:02"}, {35, "Gate @ 10:16:12"}};
        for (const auto &step : steps) {
            QVERIFY(!next->isDisabled());
            m_players.calls.clear();
            Hands::click(next);
            QCOMPARE(m_players.calls, (QStringList{"pause", "stream", "play"}));
            QVERIFY(streamedFromBlock(step.block));
            QCOMPARE(text("speaker"), QLatin1String(step.speaker));
            m_players.last->listener.positionChanged(400);
        }
        QVERIFY(next->isDisabled());
        m_players.calls.clear();
        Hands::click(next);
        QCOMPARE(m_players.calls, QStringList());

        // Back to all: every talk again, and next talk is anyone's.
        // The keyboard stayed on the filter: a click on a button does not take it.
        Hands::key(Qt::Key_Home);
        QCOMPARE(filter->currentText(), QStringLiteral("All"));
        QCOMPARE(talkRows().size(), 6);
        QVERIFY(!next->isDisabled());
        Hands::click(next);
        QVERIFY(streamedFromBlock(40));
        QCOMPARE(text("speaker"), QStringLiteral("<Unknown> @ 10:16:13"));
    }
};

QTEST_MAIN(TestRecordPlay)
#include "tst_recordplay.moc"
