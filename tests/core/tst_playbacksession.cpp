/*
 * Takes a recording through a PlaybackSession: fetched from a local service, converted to an AMR
 * file in a private folder and handed to a fake player that logs the calls it gets. start() builds
 * a session, records its stages by name and sets the download going; the tests then wait until
 * settled() and compare stages, files and player calls. The service and the expected audio both
 * draw on m_files, so the two cannot drift apart. Tests end a session by resetting or leaving its
 * pointer, and cleanup() then clears the folder and the log for the next one.
 */
#include "fakeplayer.h"
#include "manager.h"
#include "playbacksession.h"
#include "recording.h"
#include "recordingfixture.h"
#include "simserver.h"

#include <QDir>
#include <QMetaEnum>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// Lets a fault be a column of test data, which QTest keeps in a QVariant.
Q_DECLARE_METATYPE(Sim::Fault)

namespace {

using Stage = PlaybackSession::Stage;

// Permission bits without the file type, or 0 if there is no such entry. lstat looks at a link
// itself, so a link in place of the file would not pass with its target's mode.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The marker for a file that cannot be opened keeps a missing file from comparing equal to an
// empty one.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// A recording from the local service to the player, without a window: what it leaves on disk, how
// it fails, and how it plays from a place.
class TestPlaybackSession : public QObject
{
    Q_OBJECT

    Sim::Server m_service;
    FakePlayers m_players;
    // Served files by request path; the tests also derive the expected audio from them.
    QHash<QString, QByteArray> m_files;
    QString m_folder;
    QStringList m_stages;

    // A session of group 501 for a served path (or any other address), begun and fetching.
    std::unique_ptr<PlaybackSession> start(const QString &address)
    {
        REC_ITEM item;
        item.gid = 501;
        item.dlurl = address.startsWith(u'/') ? m_service.origin() + address : address;
        // A path that is not served gives a size of 0.
        item.fsize = m_files.value(address).size();
        auto session = std::make_unique<PlaybackSession>(item, [this] { return &m_players; });
        // Connected before begin(), or the first stage, "begun", would be missing from the list.
        connect(session.get(), &PlaybackSession::stageChanged, this, [this](Stage stage) {
            m_stages.append(QString::fromLatin1(QMetaEnum::fromType<Stage>().valueToKey(int(stage))));
        });
        // When begin() refuses, as with a linked folder, nothing is requested from the service.
        if (session->begin())
            session->fetch();
        return session;
    }

    // True once the session has left the three working stages, whether it ended ready or failed,
    // so that a test waiting on it stops at a failure too.
    static bool settled(const PlaybackSession &session)
    {
        return session.stage() != Stage::begun && session.stage() != Stage::downloading &&
               session.stage() != Stage::converting;
    }

    QString krec() const { return RecordingFiles::recordingPath(m_folder, 501); }
    QString amr() const { return RecordingFiles::amrPath(m_folder, 501); }
    // Part files and the files of a failed download included.
    QStringList folderEntries() const
    {
        // Hidden and system entries are asked for because a plain listing would leave them out and
        // a leftover could go unnoticed. A folder that does not exist gives an empty list.
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QByteArray amrOf(const QString &path) const { return Recording::read(m_files.value(path)).amr; }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard locations to test folders, so the cleaning below does not touch the
        // user's own cache. It must come before m_folder is worked out.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_service.listen());
        Manager::useService(m_service.origin());
        m_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                       .filePath(QStringLiteral("recordings"));
        // Blocks last 200 ms: 15 make 3 s, 400 make 80 s and 7 make 1.4 s, which is shown as
        // 00:00:01.
        m_files.insert(QStringLiteral("/rec/short.krec"), RecordingFile(15).trailing(10).bytes());
        m_files.insert(QStringLiteral("/rec/long.krec"), RecordingFile(400).bytes());
        m_files.insert(QStringLiteral("/rec/day2.krec"), RecordingFile(7).bytes());
        m_service.addPathHandler(
            QStringLiteral("/rec/"), [this](const Sim::Request &request, Sim::Exchange exchange) {
                if (m_files.contains(request.path))
                    exchange.reply(200, m_files.value(request.path), "application/octet-stream");
                else
                    exchange.reply(404, "not found", "text/plain");
            });
    }

    void cleanup()
    {
        m_service.clearFaults();
        m_stages.clear();
        m_players.calls.clear();
        m_players.last = nullptr;
        // Removes the folder's name if a test made it a link, and fails without effect on a real
        // folder. It has to come first, since the recursive removal would go through the link and
        // empty the folder behind it.
        QFile::remove(m_folder);
        QDir(m_folder).removeRecursively();
    }

    // Another day's files go first; the AMR file is the user's alone and plays at once; the session
    // takes both files, and its player before them, when it goes.
    void preparesPlaysAndLeavesNothing()
    {
        QVERIFY(QDir().mkpath(m_folder));
        for (const QString &stale : {krec(), amr()}) {
            QFile file(stale);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("another day") > 0);
        }
        auto session = start(QStringLiteral("/rec/short.krec"));
        // Nothing has arrived yet, because the event loop has not run since start().
        QCOMPARE(session->totalText(), QStringLiteral("-:-:-"));
        QVERIFY(session->preparing());
        QTRY_VERIFY(settled(*session));
        QCOMPARE(m_stages, (QStringList{"begun", "downloading", "converting", "ready"}));
        QVERIFY(session->downloaded() && !session->preparing());
        QCOMPARE(session->totalText(), QStringLiteral("00:00:03"));
        QCOMPARE(session->recording().blockCount(), qsizetype(15));
        QCOMPARE(contentsOf(amr()), amrOf(QStringLiteral("/rec/short.krec")));
        QCOMPARE(modeOf(amr()), mode_t(0600));
        QCOMPARE(modeOf(m_folder), mode_t(0700));
        // The whole file is loaded and played without a request from the test.
        QCOMPARE(m_players.calls, (QStringList{QStringLiteral("file ") + amr(), "play"}));
        QVERIFY(session->hasPlayer());

        session.reset();
        // The log survives the session because the fake players belong to the test.
        QCOMPARE(m_players.calls.last(), QStringLiteral("disposed"));
        QCOMPARE(folderEntries(), QStringList());
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Sim::Fault>("fault");
        QTest::newRow("not found") << "/rec/missing.krec" << Sim::Fault{};
        // The transfer starts and then breaks, so this row also shows that the part already
        // received is removed.
        QTest::newRow("cut half-way") << "/rec/long.krec" << Sim::Fault{.cutHalfway = true};
        QTest::newRow("server error") << "/rec/long.krec" << Sim::Fault{.status = 500, .body = "busy"};
        QTest::newRow("local file") << "file:///etc/hostname" << Sim::Fault{};
        QTest::newRow("another scheme") << "ftp://127.0.0.1/rec/long.krec" << Sim::Fault{};
        QTest::newRow("no address") << "" << Sim::Fault{};
    }

    // Nothing to play and nothing left behind; the total stays unknown.
    void downloadFailures()
    {
        QFETCH(QString, address);
        QFETCH(Sim::Fault, fault);
        // Rows without a fault of their own set a default one, which leaves the service answering
        // as usual.
        m_service.setFault(QStringLiteral("/rec/"), fault);
        auto session = start(address);
        QTRY_VERIFY(settled(*session));
        QCOMPARE(session->stage(), Stage::downloadFailed);
        QVERIFY(!session->downloaded());
        QCOMPARE(session->totalText(), QStringLiteral("-:-:-"));
        QCOMPARE(folderEntries(), QStringList());
        QCOMPARE(m_players.calls, QStringList());
    }

    void failuresOnTheWay_data()
    {
        QTest::addColumn<bool>("folderIsALink");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("error");
        // amr() can be used here because initTestCase(), which sets the folder, runs before the
        // data functions.
        QTest::newRow("AMR file's name taken by a folder")
            << false << Stage::conversionFailed << true << "00:00:01"
            << "cannot replace " + amr() + ": Is a directory";
        QTest::newRow("private folder is a link") << true << Stage::folderFailed << false << "-:-:-"
                                                  << " is a link or not a folder";
    }

    // The reason is kept for the operator; play is offered once the file came, even unconverted.
    void failuresOnTheWay()
    {
        QFETCH(bool, folderIsALink);
        QFETCH(Stage, stage);
        QFETCH(bool, downloaded);
        QFETCH(QString, total);
        QFETCH(QString, error);
        QTemporaryDir elsewhere;
        // Either the folder's name becomes a link to another folder, or a folder is made where the
        // AMR file should go. In the second case the download works and only the replacing fails.
        if (folderIsALink)
            QVERIFY(QFile::link(elsewhere.path(), m_folder));
        else
            QVERIFY(QDir().mkpath(amr()));
        m_service.clearRequests();
        auto session = start(QStringLiteral("/rec/day2.krec"));
        QTRY_VERIFY(settled(*session));
        QCOMPARE(session->stage(), stage);
        QVERIFY2(session->error().contains(error), qPrintable(session->error()));
        QCOMPARE(session->downloaded(), downloaded);
        QCOMPARE(session->totalText(), total);
        QCOMPARE(m_players.calls, QStringList());
        // The folder is checked before the transfer: with a link in its place the service sees no
        // request at all.
        QCOMPARE(m_service.requestCount(QStringLiteral("/rec/day2.krec")), folderIsALink ? 0 : 1);
        // Nothing was written through the link into the folder it leads to.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    // Leaving mid-way ends the transfer and leaves no part file.
    void goingMidDownloadLeavesNothing()
    {
        // Sent in pieces of 4000 bytes, 40 ms apart, so that the session can be dropped while data
        // is still coming.
        m_service.setFault(QStringLiteral("/rec/"), {.pieceBytes = 4000, .pieceMs = 40});
        auto session = start(QStringLiteral("/rec/long.krec"));
        int reports = 0;
        connect(session.get(), &PlaybackSession::downloadProgress, this, [&reports] { ++reports; });
        QTRY_VERIFY(reports > 0);
        QCOMPARE(session->stage(), Stage::downloading);
        // Shows that there was a part file to remove; without this the last check would prove
        // little.
        QVERIFY(!folderEntries().isEmpty());
        session.reset();
        QCOMPARE(folderEntries(), QStringList());
    }

    // The player's AMR parser cannot be trusted to seek: a place is played as a stream from its
    // block, whose positions count from there, and the end goes back to the whole file.
    void playsFromAPlaceThroughAStream()
    {
        auto session = start(QStringLiteral("/rec/long.krec"));
        QTRY_COMPARE(session->stage(), Stage::ready);
        FakePlayer *player = m_players.last;
        QVERIFY(player);
        const QByteArray audio = amrOf(QStringLiteral("/rec/long.krec"));

        m_players.calls.clear();
        // 65300 ms falls in block 326, which starts at 326 * 200 = 65200 ms, so playing begins 100
        // ms before the place asked for.
        session->seekAndPlay(65300);
        QCOMPARE(m_players.calls, (QStringList{"stream", "play"}));
        // The stream needs a header of its own. The audio is cut after the file's 6 header bytes
        // and 326 blocks of 130 bytes, that is at byte 42386.
        QCOMPARE(player->streamed, "#!AMR\n" + audio.mid(6 + 326 * 130));
        player->listener.positionChanged(1390);
        // The player counts from the start of the stream, so the block's start is added: 66590 ms,
        // which lies in block 332.
        QCOMPARE(session->positionMs(), qint64(65200 + 1390));
        QCOMPARE(session->heardBlock().value_or(-1), qsizetype(332));
        // Past the last block the place moves on, the block heard stays.
        player->listener.positionChanged(20000);
        // 65200 + 20000 is beyond the 80000 ms that 400 blocks last.
        QCOMPARE(session->positionMs(), qint64(85200));
        QCOMPARE(session->heardBlock().value_or(-1), qsizetype(332));

        m_players.calls.clear();
        player->listener.processingStateChanged(AudioPlayer::ProcessingState::completed);
        // At the end the whole file is loaded again and paused, so the stream's offset is gone:
        // the 400 ms reported below means block 2 of the recording.
        QCOMPARE(m_players.calls, (QStringList{QStringLiteral("file ") + amr(), "pause"}));
        QCOMPARE(session->positionMs(), qint64(0));
        QVERIFY(!session->playing());
        player->listener.positionChanged(400);
        QCOMPARE(session->heardBlock().value_or(-1), qsizetype(2));

        // The first block is the whole file again: no stream, a seek.
        m_players.calls.clear();
        // 199 ms is still in block 0, so the place is rounded down to 0.
        session->seekAndPlay(199);
        QCOMPARE(m_players.calls, (QStringList{"seek 0", "play"}));
    }

    // The buttons show a press at once; the player's reports then decide.
    void playingFollowsPressesThenReports()
    {
        auto session = start(QStringLiteral("/rec/day2.krec"));
        QTRY_COMPARE(session->stage(), Stage::ready);
        FakePlayer *player = m_players.last;
        QVERIFY(!session->playing());
        session->setPlaying(true);
        QVERIFY(session->playing());
        // The player's report overrides the press, even with no further action by the user.
        player->listener.playerStateChanged(false, AudioPlayer::ProcessingState::ready);
        QVERIFY(!session->playing());
        // A player may still report playing when it has reached the end; completed counts as not
        // playing.
        player->listener.playerStateChanged(true, AudioPlayer::ProcessingState::completed);
        QVERIFY(!session->playing());
        // Ready after a seek while paused asks the player itself.
        session->pause();
        player->listener.processingStateChanged(AudioPlayer::ProcessingState::ready);
        QVERIFY(!session->playing());
        session->play();
        // The same report as before gives the opposite answer, since it carries no playing flag
        // and the player was started in between.
        player->listener.processingStateChanged(AudioPlayer::ProcessingState::ready);
        QVERIFY(session->playing());

        m_players.calls.clear();
        session->stop();
        // Stopping pauses the player first, and the order is part of the check.
        QCOMPARE(m_players.calls, (QStringList{"pause", "stop"}));
    }
};

QTEST_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
