/*
 * Checks how a recording is read from bytes, found by position, streamed from a block and shown as
 * text, and how its files are kept private on disk. RecordingFile builds the input: a 36-byte head
 * followed by blocks of 178 bytes, each giving 130 bytes of audio and lasting 200 ms. Recording
 * puts the audio behind a 6-byte AMR magic, and AmrStreamFrom serves that data from a chosen block
 * on. The disk tests share one folder in Qt's test-mode cache, which is removed after each test.
 */
#include "recording.h"
#include "recordingfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link is judged itself and not its target. A path that cannot be read gives
// 0, which equals none of the expected modes. The mask drops the file type but keeps the setuid,
// setgid and sticky bits, so a stray one fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

SIMPLE_DEVICE speaker(qint64 uid, const QString &name)
{
    SIMPLE_DEVICE device;
    device.uid = uid;
    device.name = name;
    return device;
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

    QString m_cache;

    // Worked out here and not asked of RecordingFiles, so a change of the folder's place is
    // noticed.
    QString folderPath() const { return QDir(m_cache).filePath(QStringLiteral("recordings")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the path is asked for, as cleanup() deletes the folder with all it
        // holds and would otherwise do so in the user's real cache.
        QStandardPaths::setTestModeEnabled(true);
        m_cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // With an empty path folderPath() would be relative, and cleanup() would delete a
        // "recordings" folder in the working directory.
        QVERIFY(!m_cache.isEmpty());
    }

    void cleanup() { QDir(folderPath()).removeRecursively(); }

    void readsWholeBlocks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("total");

        QTest::newRow("empty") << QByteArray() << 0 << "00:00:00";
        QTest::newRow("shorter than the head") << QByteArray(20, 'x') << 0 << "00:00:00";
        // 177 bytes are one short of a block, so nothing of them is read.
        QTest::newRow("head and a part block") << RecordingFile(0).trailing(177).bytes() << 0 << "00:00:00";
        // Three blocks last 0.6 s, and the text drops the part of a second. Five make exactly 1 s.
        QTest::newRow("3 blocks and 100 trailing bytes")
            << RecordingFile(3).trailing(100).bytes() << 3 << "00:00:00";
        QTest::newRow("5 blocks") << RecordingFile(5).bytes() << 5 << "00:00:01";
        QTest::newRow("18000 blocks") << RecordingFile(18000).bytes() << 18000 << "01:00:00";
    }

    void readsWholeBlocks()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, blocks);
        QFETCH(QString, total);
        // Exactly the file's bytes, so a read past its end shows under the sanitizers.
        const QByteArray exact(file.constData(), file.size());
        const Recording recording = Recording::read(exact);
        QCOMPARE(recording.blockCount(), blocks);
        // The magic is there even when no block was read, so an empty file gives 6 bytes and three
        // blocks give 396.
        QCOMPARE(recording.amr.size(), 6 + 130 * blocks);
        QVERIFY(recording.amr.startsWith("#!AMR\n"));
        QCOMPARE(recording.totalSeconds(), blocks * 0.2);
        QCOMPARE(recording.lengthMs(), blocks * qint64(200));
        QCOMPARE(recording.totalText(), total);
        // Looks at about seven blocks spread over the recording, every 2571st of 18000. qMax keeps
        // the step from being 0, and the loop from running forever, when there are fewer than
        // seven.
        for (int i = 0; i < blocks; i += qMax(1, blocks / 7))
            QCOMPARE(recording.amr.mid(6 + 130 * i, 130), RecordingFile::audioOf(i));
    }

    // The first block count whose length no longer fits an int of milliseconds.
    void lengthPastTwoToThe31Ms()
    {
        Recording recording;
        // Only the block list is filled, as the length comes from the number of blocks. 10,737,419
        // × 200 is 2,147,483,800, just over the int limit of 2,147,483,647, while one block fewer
        // would still fit.
        recording.blocks.resize(10'737'419);
        QCOMPARE(recording.lengthMs(), qint64(2'147'483'800));
        QCOMPARE(recording.totalText(), QStringLiteral("596:31:23"));
    }

    void readsSpeakerAndTimeUnsigned()
    {
        QByteArray file = RecordingFile(2).bytes();
        // Speaker and time are two little-endian 32-bit numbers starting 4 bytes into a block. 39
        // 30 00 00 is 0x3039, or 12345, and 00 00 00 80 is 2^31, which a signed read would turn
        // negative. Eight bytes replace eight, so the later blocks stay in place.
        file.replace(36 + 178 + 4, 8, QByteArray::fromHex("3930000000000080"));
        file.replace(36 + 4, 8, QByteArray::fromHex("ffffffff01000000"));
        const Recording recording = Recording::read(file);
        QCOMPARE(recording.blocks.at(0).uid, 4294967295u);
        QCOMPARE(recording.blocks.at(0).time, 1u);
        QCOMPARE(recording.blocks.at(1).uid, 12345u);
        QCOMPARE(recording.blocks.at(1).time, 2147483648u);
    }

    void blockOfAPosition_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<int>("block"); // -1: none

        QTest::newRow("start") << qint64(0) << 0;
        QTest::newRow("end of the first block") << qint64(199) << 0;
        // 1390 / 200 is 6.95, which falls in block 6. At 1400 the quotient is exactly 7 and the
        // next block begins.
        QTest::newRow("1.39 s") << qint64(1390) << 6;
        QTest::newRow("1.4 s starts the next") << qint64(1400) << 7;
        QTest::newRow("last block") << qint64(1999) << 9;
        // Ten blocks cover 0 to 1999 ms, so the end itself belongs to no block.
        QTest::newRow("at the end") << qint64(2000) << -1;
        QTest::newRow("past the end") << qint64(60000) << -1;
        // -1 / 200 is 0 in C++ integer division, so without a check of its own a negative position
        // would find the first block.
        QTest::newRow("negative") << qint64(-1) << -1;
    }

    void blockOfAPosition()
    {
        QFETCH(qint64, positionMs);
        QFETCH(int, block);
        const QByteArray file = RecordingFile(10)
                                    .speakers([](int i) {
                                        // Each block's speaker is its own index, so the uid found
                                        // tells which block was returned.
                                        return RecordingFile::Speech{quint32(i), 0};
                                    })
                                    .bytes();
        const Recording recording = Recording::read(file);
        const std::optional<AMR_BLOCK> found = recording.blockAt(positionMs);
        QCOMPARE(found.has_value(), block >= 0);
        if (found)
            QCOMPARE(found->uid, quint32(block));
    }

    void streamFromABlock_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("readSize");
        QTest::newRow("start, in one read") << 0 << 4096;
        // The first read of 5 bytes ends inside the 6-byte magic. The second has to join its last
        // byte to the first four bytes of audio.
        QTest::newRow("middle, reads across the magic") << 4 << 5;
        QTest::newRow("last block") << 9 << 64;
        QTest::newRow("past the end: the magic alone") << 12 << 64;
    }

    void streamFromABlock()
    {
        QFETCH(int, block);
        QFETCH(int, readSize);
        const Recording recording = Recording::read(RecordingFile(10).bytes());
        AmrStreamFrom stream(recording.amr, block);
        // For block 12 of 10 qMin gives 10, and mid() from byte 1306, the very end, is empty, so
        // the magic alone is left.
        const QByteArray expected = "#!AMR\n" + recording.amr.mid(6 + 130 * qMin(block, 10));
        QCOMPARE(stream.size(), expected.size());
        QByteArray read;
        while (!stream.atEnd())
            read += stream.read(readSize);
        QCOMPARE(read, expected);
        // The player may go back to read again.
        QVERIFY(stream.seek(3));
        // Position 3 lies within the magic, so these 8 bytes again cross into the audio. Past the
        // last block there are just 3 to read, and mid() shortens the expected bytes likewise.
        QCOMPARE(stream.read(8), expected.mid(3, 8));
    }

    void speakerNames()
    {
        Speakers speakers;
        // Number 7 comes twice and the first name is kept.
        speakers.add({speaker(7, QStringLiteral("Unit 7")), speaker(9, QStringLiteral("Gate")),
                      speaker(7, QStringLiteral("Unit 7 again"))});
        QCOMPARE(speakers.nameOf(7), QStringLiteral("Unit 7"));
        QCOMPARE(speakers.nameOf(9), QStringLiteral("Gate"));
        QCOMPARE(speakers.nameOf(8), QStringLiteral("<Unknown>"));
        QCOMPARE(Speakers().nameOf(7), QStringLiteral("<Unknown>"));
    }

    void clockTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("65") << qint64(65) << "00:01:05";
        QTest::newRow("hour less a second") << qint64(3599) << "00:59:59";
        // The hours grow to three digits and do not roll over into days.
        QTest::newRow("hundred hours") << qint64(360000) << "100:00:00";
    }

    void clockTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(RecordingText::clock(seconds), text);
    }

    void privateFolderIsTheUsersAlone()
    {
        QString error;
        const std::optional<QString> folder = RecordingFiles::privateFolder(&error);
        QVERIFY2(folder, qPrintable(error));
        QCOMPARE(*folder, folderPath());
        QCOMPARE(modeOf(*folder), mode_t(0700));

        // Widened since: narrowed again.
        QVERIFY(::chmod(QFile::encodeName(*folder).constData(), 0755) == 0);
        QVERIFY(RecordingFiles::privateFolder(&error));
        QCOMPARE(modeOf(*folder), mode_t(0700));
    }

    void privateFolderRefusesWhatItCannotTrust_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a folder") << "link"
                                          << "is a link";
        QTest::newRow("a file") << "file"
                                << "not a folder";
        QTest::newRow("another user's") << "foreign"
                                        << "another user";
    }

    void privateFolderRefusesWhatItCannotTrust()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir elsewhere;
        const QByteArray path = QFile::encodeName(folderPath());
        // Makes the parent alone, so the path of the folder itself is still free for the link,
        // file or foreign folder.
        QVERIFY(QDir().mkpath(m_cache));
        if (kind == u"link") {
            // QTemporaryDir makes its folder with mode 0700. Widening it first lets the last check
            // see whether the mode was changed through the link.
            QVERIFY(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0755) == 0);
            QVERIFY(::symlink(QFile::encodeName(elsewhere.path()).constData(), path.constData()) == 0);
        } else if (kind == u"file") {
            QFile file(folderPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        }
        QString error;
        QVERIFY(!RecordingFiles::privateFolder(&error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // unlink removes the link or the file. It fails on a folder, and rmdir then takes that,
        // but only if it is still empty.
        QVERIFY(::unlink(path.constData()) == 0 || ::rmdir(path.constData()) == 0);
        if (kind == u"link")
            QCOMPARE(modeOf(elsewhere.path()), mode_t(0755)); // not narrowed through the link
    }

    void filesAreWrittenPrivatelyAndNeverThroughALink()
    {
        const std::optional<QString> folder = RecordingFiles::privateFolder(nullptr);
        QVERIFY(folder);
        QTemporaryDir elsewhere;
        const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("keep");
        victim.close();
        const QString amr = RecordingFiles::amrPath(*folder, 501);
        QCOMPARE(amr, *folder + QStringLiteral("/501.amr"));
        // The link sits where the file is to be written, so a plain open for writing would
        // overwrite "keep" in the target.
        QVERIFY(QFile::link(target, amr));

        QString error;
        QVERIFY2(RecordingFiles::writePrivate(amr, "#!AMR\n", &error), qPrintable(error));
        // The link has been replaced by a regular file, and the target's content below is
        // untouched.
        QVERIFY(!QFileInfo(amr).isSymLink());
        QCOMPARE(modeOf(amr), mode_t(0600));
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("keep"));
        victim.close();

        // Reading refuses a link too, and narrows a file that came wider.
        const QString krec = RecordingFiles::recordingPath(*folder, 501);
        QVERIFY(QFile::link(target, krec));
        QVERIFY(!RecordingFiles::readPrivate(krec, &error));
        // Removes the link itself, which also frees the name for the regular file made next.
        QVERIFY(RecordingFiles::remove(krec));
        QVERIFY(QFileInfo::exists(target));
        QFile downloaded(krec);
        QVERIFY(downloaded.open(QIODevice::WriteOnly));
        downloaded.write("abc");
        downloaded.close();
        // Set outright, so the starting mode does not depend on the umask of whoever runs the
        // test.
        QVERIFY(::chmod(QFile::encodeName(krec).constData(), 0644) == 0);
        QCOMPARE(RecordingFiles::readPrivate(krec, &error), QByteArray("abc"));
        QCOMPARE(modeOf(krec), mode_t(0600));
    }

    // The written file is what a standard decoder takes for AMR-NB: 200 ms, 1,600 samples at
    // 8 kHz, per block.
    void amrFileDecodes()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        const std::optional<QString> folder = RecordingFiles::privateFolder(nullptr);
        QVERIFY(folder);
        const Recording recording = Recording::read(RecordingFile(25).trailing(40).bytes());
        const QString amr = RecordingFiles::amrPath(*folder, 7);
        QVERIFY(RecordingFiles::writePrivate(amr, recording.amr, nullptr));

        QProcess ffmpeg;
        // Asks for raw 16-bit mono samples at 8 kHz on standard output. With "-v error" the error
        // stream stays empty unless decoding has trouble.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", amr, "-f", "s16le", "-ac", "1", "-ar", "8000", "-"});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QCOMPARE(ffmpeg.readAllStandardError(), QByteArray());
        // 25 blocks of 1,600 samples at 2 bytes each are 80,000 bytes. The 40 trailing bytes must
        // add nothing.
        QCOMPARE(ffmpeg.readAllStandardOutput().size(), 25 * 1600 * 2);
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
