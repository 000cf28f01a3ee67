/*
 * Checks the WAV export of AMR recordings, from the bytes of the header to the files left on disk
 * after a stop or a failure. A day of speech is fetched once from a simulated server, and the
 * tests cut or repeat it to the length they need. Tests of content export into memory and compare
 * samples, with a single uninterrupted decoder as the reference for sound. Tests of files save
 * into a temporary folder and then list what remains there. Offsets throughout rest on one layout:
 * 6 bytes before the audio, then blocks of 130 bytes, each giving 1600 samples.
 */
#include "recording.h"
#include "simrecording.h"
#include "wavexport.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <opencore-amrnb/interf_dec.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// One block decodes to 1600 samples of 16 bits, so 3200 bytes: 200 ms at 8000 samples a second.
constexpr qsizetype blockBytes = 1600 * 2;

// The first blocks of a recording, or its blocks over and over up to a length.
Recording blocksOf(const Recording &recording, qsizetype count)
{
    // The audio is appended to what a new Recording already holds. Readers of the result skip 6
    // bytes, so they count on those bytes being there from the start.
    Recording made;
    const QByteArray audio = recording.amr.mid(6);
    while (made.blockCount() < count) {
        // The last round takes only what is still lacking: 1300 blocks from a recording of 500 are
        // made of 500, 500 and 300. The source must hold at least one block, or take stays 0 and
        // the loop does not end.
        const qsizetype take = qMin(recording.blockCount(), count - made.blockCount());
        made.amr += audio.left(take * 130);
        // The list of blocks grows in step with the audio, as blockCount() and the bytes must
        // agree.
        made.blocks += recording.blocks.mid(0, take);
    }
    return made;
}

// Exports into memory. Any outcome but written comes back as the word "failed", 6 bytes, shorter
// than the 44-byte header and so unequal to any real export. Two failures would equal each other,
// so a caller that compares exports should check the size of one first.
QByteArray exported(const Recording &recording, qsizetype first, qsizetype count, int threads = 0)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WavExport::Options options;
    options.threads = threads;
    const WavExport::Result result = WavExport::write(recording, first, count, out, options);
    return result.outcome == WavExport::Result::written ? out.data() : QByteArray("failed");
}

// One decoder from the first block to the last, with no seams: what the export must sound like.
QList<qint16> decodedStraight(const Recording &recording)
{
    void *decoder = Decoder_Interface_init();
    QList<qint16> pcm(recording.blockCount() * 1600);
    const auto *frame = reinterpret_cast<const uchar *>(recording.amr.constData() + 6);
    // Steps 13 bytes a frame, ten frames of 160 samples to a block. This holds only while every
    // frame is of the 13-byte mode; a recording of mixed modes would put the pointer in the middle
    // of a frame.
    for (qsizetype i = 0; i < pcm.size(); i += 160, frame += 13)
        Decoder_Interface_Decode(decoder, frame, pcm.data() + i, 0);
    Decoder_Interface_exit(decoder);
    return pcm;
}

QList<qint16> samplesOf(const QByteArray &wav)
{
    // Takes off the 44-byte header and counts two bytes a sample: one block, 3244 bytes in all,
    // gives 1600.
    QList<qint16> samples((wav.size() - 44) / 2);
    qFromLittleEndian<qint16>(wav.constData() + 44, samples.size(), samples.data());
    return samples;
}

// The sum of squares, kept in double because a few loud samples would overflow an int. It is
// exactly 0 only when every sample in the range is 0, which lets a test compare it with 0.0.
double energy(const QList<qint16> &samples, qsizetype from, qsizetype count)
{
    double sum = 0;
    for (qsizetype i = from; i < from + count; ++i)
        sum += double(samples.at(i)) * samples.at(i);
    return sum;
}

// Hidden and system files are listed too, so a temporary file left under a dotted name would be
// seen.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestWavExport : public QObject
{
    Q_OBJECT

    Sim::Server m_server;
    Recording m_speech; // a day of the local service: real phrases, real silences

private Q_SLOTS:
    // Runs before the data functions, which already cut blocks out of m_speech. If a check fails
    // here, no test runs on an empty recording.
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_speech = Recording::read(fetchSimRecording(m_server));
        QVERIFY2(m_speech.blockCount() >= 100, qPrintable(QString::number(m_speech.blockCount())));
    }

    void headerAndSize_data()
    {
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("blocks"); // what the file holds

        const qsizetype all = 100;
        QTest::newRow("whole") << qsizetype(0) << all << all;
        QTest::newRow("a talk in the middle") << qsizetype(30) << qsizetype(12) << qsizetype(12);
        QTest::newRow("one block") << qsizetype(99) << qsizetype(1) << qsizetype(1);
        // Blocks 90 to 99 exist, so 10 of the 50 asked for are written.
        QTest::newRow("past the end: cut") << qsizetype(90) << qsizetype(50) << qsizetype(10);
        // Blocks -5 to 2 are asked for and only 0, 1 and 2 exist. The part before the start is
        // dropped from the count, not moved forward.
        QTest::newRow("before the start: cut") << qsizetype(-5) << qsizetype(8) << qsizetype(3);
        // Block 99 is the last, so nothing is left to write. The export still succeeds, with a
        // bare header of 44 bytes.
        QTest::newRow("starts past the end") << qsizetype(100) << qsizetype(5) << qsizetype(0);
        QTest::newRow("nothing") << qsizetype(10) << qsizetype(0) << qsizetype(0);
    }

    void headerAndSize()
    {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, blocks);
        const QByteArray wav = exported(blocksOf(m_speech, 100), first, count);
        const qint64 dataBytes = blocks * blockBytes;
        QCOMPARE(wav.size(), 44 + dataBytes);
        // The size foretold from the number of blocks must match what is really written: 12 blocks
        // give 44 + 38400 = 38444.
        QCOMPARE(WavExport::fileBytes(blocks), 44 + dataBytes);
        const char *p = wav.constData();
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // The RIFF size leaves out its own 8 first bytes, hence 36 and not 44 on top of the data.
        QCOMPARE(qFromLittleEndian<quint32>(p + 4), quint32(36 + dataBytes));
        QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(p + 16), 16u);
        QCOMPARE(qFromLittleEndian<quint16>(p + 20), quint16(1)); // PCM
        QCOMPARE(qFromLittleEndian<quint16>(p + 22), quint16(1)); // mono
        QCOMPARE(qFromLittleEndian<quint32>(p + 24), 8000u);
        QCOMPARE(qFromLittleEndian<quint32>(p + 28), 16000u); // bytes a second
        QCOMPARE(qFromLittleEndian<quint16>(p + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(p + 34), quint16(16));
        QCOMPARE(wav.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(p + 40), quint32(dataBytes));
    }

    // The work is shared out in pieces decoded side by side: the file is the same however many
    // decoders there are, and sounds like one decoder run from start to end, seams unheard.
    void decodersSideBySide()
    {
        const Recording day = blocksOf(m_speech, 1300);
        const QByteArray one = exported(day, 0, day.blockCount(), 1);
        // Also shows that the export did not fail, without which the comparisons below could pass
        // on two failures.
        QCOMPARE(one.size(), 44 + day.blockCount() * blockBytes);
        QCOMPARE(exported(day, 0, day.blockCount(), 2), one);
        QCOMPARE(exported(day, 0, day.blockCount(), 3), one);

        const QList<qint16> straight = decodedStraight(day);
        const QList<qint16> wav = samplesOf(one);
        double noise = 0;
        for (qsizetype i = 0; i < straight.size(); ++i)
            noise += std::pow(double(straight.at(i)) - wav.at(i), 2);
        // In decibels. Above 60 the difference holds less than a millionth of the energy of the
        // signal. The floor of 1.0 avoids a division by zero when both are the same to the sample.
        const double signalToNoise = 10 * std::log10(energy(straight, 0, straight.size()) / qMax(noise, 1.0));
        QVERIFY2(signalToNoise > 60, qPrintable(QString::number(signalToNoise)));
    }

    // A block that is not AMR-NB is silence; the audio around it is as if it were not there.
    void invalidBlockIsSilence_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QByteArray reserved = m_speech.amr.mid(6, 130);
        // Byte 26 is the header of the third frame, after two of 13 bytes. The type is in the four
        // bits above the lowest three: 0x4C >> 3 is 9.
        reserved[26] = char(0x4C); // the third frame's type is 9, which AMR-NB does not use
        QByteArray overrun = m_speech.amr.mid(6, 130);
        // The last frame starts at 9 * 13 = 117, and 117 + 32 = 149 runs over the 130 bytes.
        overrun[117] = char(0x3C); // the last frame says 12.2 kbit/s: 32 bytes, past the block
        QByteArray fiveFrames;
        // 3 * 32 + 21 + 13 = 130: the sizes add up exactly, so only a count of the frames, five
        // and not ten, can reject this block.
        for (const auto &[header, size] :
             {std::pair{0x3C, 32}, {0x3C, 32}, {0x3C, 32}, {0x2C, 21}, {0x04, 13}})
            fiveFrames += char(header) + QByteArray(size - 1, char(0x55));
        QTest::newRow("a frame of an unused type") << reserved;
        QTest::newRow("frames past the block") << overrun;
        // Each such frame is its header byte alone, so ten of them end after 10 bytes and leave
        // 120 over.
        QTest::newRow("frames short of the block") << QByteArray(130, char(0x7C)); // ten "no data"
        QTest::newRow("five frames fill the block") << fiveFrames;
    }

    void invalidBlockIsSilence()
    {
        QFETCH(QByteArray, audio);
        QVERIFY(!WavExport::blockIsValid(audio));
        const Recording day = blocksOf(m_speech, 120);
        const QList<qint16> good = samplesOf(exported(day, 0, day.blockCount()));
        // Where the talk is loudest, so that silence there cannot come by chance.
        qsizetype loudest = 1;
        // The first and the last block are left out, so the damaged one has audio on both sides.
        for (qsizetype i = 1; i < 119; ++i) {
            if (energy(good, i * 1600, 1600) > energy(good, loudest * 1600, 1600))
                loudest = i;
        }
        Recording damaged = day;
        damaged.amr.replace(6 + loudest * 130, 130, audio);
        Recording without = day;
        // The same day with the block taken out of both the audio and the list. Its export shows
        // how the neighbours sound when the decoder goes straight from one to the other.
        without.amr.remove(6 + loudest * 130, 130);
        without.blocks.removeAt(loudest);

        const QList<qint16> wav = samplesOf(exported(damaged, 0, damaged.blockCount()));
        QCOMPARE(wav.size(), 120 * 1600);
        QCOMPARE(energy(wav, loudest * 1600, 1600), 0.0);
        QList<qint16> expected = samplesOf(exported(without, 0, without.blockCount()));
        // With 1600 zeros put in at the gap, the two exports must agree to the sample: the bad
        // block adds its 200 ms and changes nothing before or after it.
        expected.insert(loudest * 1600, 1600, 0);
        QCOMPARE(wav, expected);
    }

    void validBlocksOfAnyMode()
    {
        // Each frame's header gives its size: six modes, silence descriptors and "no data" mixed,
        // ten frames of 130 bytes in all.
        QByteArray mixed;
        // 27 + 21 + 20 + 16 + 14 + 13 + 3 * 6 + 1 = 130. The second number of each pair includes
        // the header byte, hence size - 1 bytes of filling.
        for (const auto &[header, size] : {std::pair{0x34, 27},
                                           {0x2C, 21},
                                           {0x24, 20},
                                           {0x14, 16},
                                           {0x0C, 14},
                                           {0x04, 13},
                                           {0x44, 6},
                                           {0x44, 6},
                                           {0x44, 6},
                                           {0x7C, 1}})
            mixed += char(header) + QByteArray(size - 1, char(0x55));
        QCOMPARE(mixed.size(), 130);
        QVERIFY(WavExport::blockIsValid(mixed));
        QVERIFY(WavExport::blockIsValid(m_speech.amr.mid(6, 130)));
        // One byte short, the last frame no longer fits.
        QVERIFY(!WavExport::blockIsValid(m_speech.amr.mid(6, 129)));
    }

    // A standard tool reads the file: the format, the rate, one channel, 200 ms a block.
    void ffmpegReadsIt()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffmpeg is not installed");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("day.wav"));
        const WavExport::Result result = WavExport::save(m_speech, 0, m_speech.blockCount(), path);
        QCOMPARE(result.outcome, WavExport::Result::written);

        QProcess ffmpeg;
        // Decodes the whole file and throws the sound away. At this log level only errors are
        // printed, so an empty error output means that it found nothing wrong.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QCOMPARE(ffmpeg.readAllStandardError(), QByteArray());

        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries",
                                                  "stream=codec_name,sample_rate,channels:format=duration",
                                                  "-of", "default=noprint_wrappers=1", path});
        QVERIFY(ffprobe.waitForFinished(30000));
        QCOMPARE(ffprobe.exitCode(), 0);
        // The duration is printed with six decimals: 500 blocks make 100.000000.
        const QString expected = QStringLiteral("codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n"
                                                "duration=%1\n")
                                     .arg(m_speech.blockCount() * 0.2, 0, 'f', 6);
        QCOMPARE(QString::fromUtf8(ffprobe.readAllStandardOutput()), expected);
    }

    // A stop mid-way leaves no file, and an earlier file of the name as it was.
    void stopLeavesNoFile()
    {
        QTemporaryDir folder;
        const QString fresh = folder.filePath(QStringLiteral("fresh.wav"));
        const QString earlier = folder.filePath(QStringLiteral("earlier.wav"));
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
        file.close();
        const Recording day = blocksOf(m_speech, 2000);

        for (const QString &path : {fresh, earlier}) {
            // A stop source stays stopped once asked, so each path gets its own.
            std::stop_source stop;
            QList<qsizetype> reports;
            WavExport::Options options;
            // Two threads whatever the machine: a report covers 500 blocks, short of the whole day.
            options.threads = 2;
            options.stop = stop.get_token();
            options.progress = [&](qsizetype done, qsizetype total) {
                QCOMPARE(total, 2000);
                reports.append(done);
                stop.request_stop();
            };
            const WavExport::Result result = WavExport::save(day, 0, day.blockCount(), path, options);
            QCOMPARE(result.outcome, WavExport::Result::cancelled);
            // One report means that the stop asked for inside it took effect before the next. As
            // it is short of 2000, the export was really cut in the middle and had not just
            // finished.
            QCOMPARE(reports.size(), 1);
            QVERIFY(reports.first() < 2000);
        }
        QCOMPARE(filesIn(folder.path()), QStringList{"earlier.wav"});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }

    void failureLeavesNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file") << "notAFolder"
                                          << "Not a directory";
        // The reasons are the system's own texts for the error, which the result must pass on.
        QTest::newRow("disk full mid-way") << "sizeLimit"
                                           << "File too large";
        QTest::newRow("read-only folder") << "readOnly"
                                          << "Permission denied";
    }

    void failureLeavesNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QString path = folder.filePath(QStringLiteral("day.wav"));
        // 600 blocks make 1,920,044 bytes, well over the 500,000 that the size limit below allows.
        const Recording day = blocksOf(m_speech, 600);
        WavExport::Result result;
        if (kind == u"notAFolder") {
            QFile plain(folder.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.close();
            result = WavExport::save(day, 0, day.blockCount(), plain.fileName() + QStringLiteral("/day.wav"));
        } else if (kind == u"sizeLimit") {
            // The file may grow past its first piece, no further: a disk that fills mid-way.
            rlimit before = {};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
            rlimit limit = before;
            // Only the soft limit is lowered. The hard one stays, so that the process may raise
            // the soft one back afterwards.
            limit.rlim_cur = 500'000;
            // By default this signal ends the process when a write goes over the limit. Ignored,
            // it lets the write fail with an error that the export can report.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
            result = WavExport::save(day, 0, day.blockCount(), path);
            // The limit holds for the whole process, so it is lifted before anything else is
            // written, and before the signal gets its old handling back.
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &before) == 0);
            std::signal(SIGXFSZ, previous);
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes in a read-only folder");
            // The folder can still be entered and listed, but no file can be created in it.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            result = WavExport::save(day, 0, day.blockCount(), path);
            // Given back before the checks, since a failing check returns at once and files in the
            // folder could not be deleted without it.
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(result.outcome, WavExport::Result::failed);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        // Only the plain file that the test made itself may remain; in the other cases the folder
        // must be empty.
        QCOMPARE(filesIn(folder.path()), kind == u"notAFolder" ? QStringList{"plain"} : QStringList());
    }
};

// No window is shown, so a core application is enough for the server and the processes.
QTEST_GUILESS_MAIN(TestWavExport)
#include "tst_wavexport.moc"
