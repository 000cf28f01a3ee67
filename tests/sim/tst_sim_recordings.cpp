/*
 * Fetches recordings from an in-process server over HTTP and checks the day's list, the sizes
 * given by the check address, the layout of the files and downloads under faults. init() clears
 * faults, sets the clock, reloads the seed and takes a token before each test, so the tests don't
 * depend on each other's state. Each test starts from list(), whose answer carries "chkurl" and a
 * "dlurl" per group; these go unchanged to check() and download().
 */
#include "simtestcase.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

namespace {

struct Block
{
    // Little-endian in the file at block offsets 4 and 8; the audio is the 130 bytes from offset
    // 18. The other bytes of a block are not looked at.
    quint32 speaker = 0;
    quint32 time = 0;
    QByteArray audio;
};

// The file read the way the format is written down: a 36-byte head, then 178-byte blocks.
QList<Block> blocksOf(const QByteArray &file)
{
    QList<Block> blocks;
    // A last piece shorter than 178 bytes is left out without notice, so fileLayout() checks the
    // remainder itself. A file of 392 bytes gives blocks at 36 and 214, then stops, as 392 + 178
    // exceeds the size.
    for (qsizetype at = 36; at + 178 <= file.size(); at += 178) {
        const char *block = file.constData() + at;
        blocks.append({qFromLittleEndian<quint32>(block + 4), qFromLittleEndian<quint32>(block + 8),
                       file.mid(at + 18, 130)});
    }
    return blocks;
}

QSet<int> membersOf(const Sim::Group &group)
{
    QSet<int> uids;
    for (const Sim::Member &member : group.members)
        uids.insert(member.uid);
    return uids;
}

} // namespace

// The day's recordings of each group, the size check at "chkurl" and the files at "dlurl".
class TestSimRecordings : public SimTestCase
{
    Q_OBJECT

    QByteArray m_token;
    // Fixed at UTC+8, so the expected dates don't shift with the time zone of the machine running
    // the tests.
    const QDateTime m_now = QDateTime(QDate(2025, 8, 3), QTime(10, 15, 0), QTimeZone(8 * 3600));

    QJsonObject list(const QDate &day)
    {
        return call("getRecordFileList2", m_token, {{"date1", day.toString("yyyy-MM-dd")}}).json();
    }

    Answer check(const QString &chkurl, const QByteArray &body)
    {
        QNetworkRequest request{QUrl(chkurl)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return await(m_network.post(request, body));
    }

    Answer download(const QString &dlurl) { return await(m_network.get(QNetworkRequest{QUrl(dlurl)})); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        m_server.clearFaults();
        m_server.setNow(m_now);
        m_server.loadSeed();
        m_token = tokenFor(Sim::demoEmail, Sim::demoPassword);
    }

    // Today and the six days before hold recordings of some of the account's groups, no other day.
    void recordedDays()
    {
        const QDate today = m_now.date();
        QList<qsizetype> counts;
        // Starts at -1, which is tomorrow. The nine counts therefore run from 2025-08-04 at index
        // 0, through today at index 1 and 2025-07-28 at index 7, to 2025-07-27 at index 8; the
        // first and last must be empty.
        for (int back = -1; back <= 7; ++back) {
            const QJsonObject json = list(today.addDays(-back));
            QCOMPARE(json.value("ret").toInt(-1), 0);
            counts.append(json.value("groups").toArray().size());
        }
        QCOMPARE(counts.first(), 0);
        QCOMPARE(counts.last(), 0);
        for (qsizetype i = 1; i <= 7; ++i)
            QVERIFY2(counts.at(i) >= 2 && counts.at(i) < 6, qPrintable(QString::number(counts.at(i))));
        // The date must be zero-padded: the short form is refused with ret 2 instead of being read
        // as 3 August.
        QCOMPARE(call("getRecordFileList2", m_token, {{"date1", "2025-8-3"}}).ret(), 2);
    }

    // Every listed size but one matches the file; the check gives every size, 0 for no recording.
    void listCheckAndFiles()
    {
        const QString date = QStringLiteral("2025-08-01");
        const QJsonObject json = list(QDate::fromString(date, "yyyy-MM-dd"));
        const QJsonArray groups = json.value("groups").toArray();
        QVERIFY(groups.size() >= 2);
        QByteArray body;
        QList<qint64> fileSizes;
        int listedZero = 0;
        for (const QJsonValue &value : groups) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.value("date").toString(), date);
            QVERIFY(!entry.value("name").toString().isEmpty());
            const Answer file = download(entry.value("dlurl").toString());
            QCOMPARE(file.status, 200);
            // Kept in list order, because the check's answer is compared by position further down.
            fileSizes.append(file.body.size());
            const qint64 listed = entry.value("size").toInteger();
            if (listed == 0)
                ++listedZero;
            else
                QCOMPARE(listed, qint64(file.body.size()));
            // Each id ends in a comma, so more ids can be appended directly.
            body += QByteArray::number(entry.value("gid").toInt()) + ',';
        }
        // One group is listed with size 0 although its file downloads. Its real size is still in
        // fileSizes, and the check has to report it.
        QCOMPARE(listedZero, 1);

        const QString chkurl = json.value("chkurl").toString();
        QVERIFY(chkurl.startsWith(m_server.origin() + "/"));
        const Answer answer = check(chkurl, body + "601,99,x,");
        QCOMPARE(answer.status, 200);
        const QJsonArray sizes = QJsonDocument::fromJson(answer.body).array();
        // Three items were appended but only two more entries come back, and the closing comma
        // adds none. The last entry must have size 0.
        QCOMPARE(sizes.size(), groups.size() + 2);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            QCOMPARE(sizes.at(i)["gid"].toInt(), groups.at(i)["gid"].toInt());
            QCOMPARE(sizes.at(i)["fsize"].toInteger(), fileSizes.at(i));
        }
        QCOMPARE(sizes.at(groups.size() + 1)["fsize"].toInteger(), 0);

        QCOMPARE(get(QUrl(chkurl).path()).status, 405);
        // The fault swaps the usual array for an object, which shows that the faulted body reached
        // the caller.
        m_server.setFault("/reccheck", {.body = QByteArray(R"({"ret":0})")});
        QVERIFY(QJsonDocument::fromJson(check(chkurl, body).body).isObject());
        QCOMPARE(get("/recfile/501/2025-07-01.krec").status, 404);
    }

    // Whole blocks of ten MR475 frames; several members take turns and one former member speaks;
    // times lie in the China day and never go back.
    void fileLayout()
    {
        const QJsonArray groups = list(m_now.date()).value("groups").toArray();
        // Midnight at UTC+8, 1754150400 in Unix seconds, which is 16:00 UTC on the day before.
        const qint64 dayStart = QDateTime(m_now.date(), QTime(0, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch();
        for (const QJsonValue &value : groups) {
            const int gid = value["gid"].toInt();
            const QByteArray file = download(value["dlurl"].toString()).body;
            QCOMPARE((file.size() - 36) % 178, 0);
            const QList<Block> blocks = blocksOf(file);
            // A few tens of seconds of talk.
            QVERIFY2(blocks.size() >= 50 && blocks.size() <= 400, qPrintable(QString::number(blocks.size())));

            // Taken from the server's own data in this process, so speakers are compared with the
            // current membership and not with another answer.
            const QSet<int> members = membersOf(*m_server.data().group(gid));
            QSet<int> speaking;
            QSet<int> strangers;
            quint32 previous = 0;
            for (const Block &block : blocks) {
                (members.contains(int(block.speaker)) ? speaking : strangers).insert(int(block.speaker));
                // Equal times are allowed: a block holds ten 20 ms frames, so about five blocks
                // share one second.
                QVERIFY(block.time >= previous);
                QVERIFY(block.time >= dayStart && block.time < dayStart + 86400);
                previous = block.time;
                // A frame is 13 bytes, a header and 12 of payload, so the headers sit at 0, 13 and
                // so on up to 117.
                for (int frame = 0; frame < 10; ++frame)
                    QCOMPARE(quint8(block.audio.at(frame * 13)), quint8(0x04));
            }
            QVERIFY2(speaking.size() >= 2, qPrintable(QString::number(gid)));
            QCOMPARE(strangers.size(), 1);
        }
    }

    // Faults under the files' prefix reach every file: sent in pieces over time, or cut half-way.
    void slowAndCutDownloads()
    {
        const QString dlurl = list(m_now.date()).value("groups")[0]["dlurl"].toString();
        const QByteArray whole = download(dlurl).body;

        // With times = 1 the fault is spent on one request and doesn't reach the next download.
        m_server.setFault("/recfile/", {.times = 1, .pieceBytes = 4000, .pieceMs = 100});
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = m_network.get(QNetworkRequest{QUrl(dlurl)});
        // Attached before await() runs the event loop, so no progress signal is missed.
        QSignalSpy progress(reply, &QNetworkReply::downloadProgress);
        const Answer slow = await(reply);
        QCOMPARE(slow.body, whole);
        // Pauses fall between pieces, hence one less than the number of full pieces. For 8936
        // bytes, 8936 / 4000 is 2, so at least 100 ms must pass.
        QVERIFY(clock.elapsed() >= (whole.size() / 4000 - 1) * 100);
        QVERIFY(progress.size() >= 3);

        m_server.setFault("/recfile/", {.times = 1, .cutHalfway = true});
        const Answer cut = download(dlurl);
        QVERIFY(cut.error != QNetworkReply::NoError);
        QCOMPARE(cut.body, whole.left(whole.size() / 2));
        // The cut is used up too, so the same address gives the whole file again.
        QCOMPARE(download(dlurl).body, whole);
    }
};

QTEST_MAIN(TestSimRecordings)
#include "tst_sim_recordings.moc"
