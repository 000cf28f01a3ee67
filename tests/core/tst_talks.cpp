/*
 * Checks how a recording's blocks, each with a speaker and a time in seconds, are gathered into
 * talks, and how a talk reports its place, length and start. run() builds the input, and joined
 * runs make up the scenes in the grouping table. Fixed scenes pin down the exact borders, while a
 * long pseudo-random list checks the rules that hold for every input. A talk refers to its blocks
 * by index, so the tests also check that the indices join up without gaps.
 */
#include "talks.h"

#include <QRandomGenerator>
#include <QTest>

// Needed for the two list types to serve as columns in grouping_data().
Q_DECLARE_METATYPE(QList<AMR_BLOCK>)
Q_DECLARE_METATYPE(QList<Talk>)

namespace {

// 2025-08-03 10:15:02 UTC+8.
constexpr quint32 morning = 1754187302u;

// One speaker's blocks from a start time on, five to a second as the service stamps them.
QList<AMR_BLOCK> run(quint32 uid, quint32 start, int blocks)
{
    QList<AMR_BLOCK> list;
    // The integer division gives blocks 0 to 4 the start time, 5 to 9 the next second, and so on.
    for (int k = 0; k < blocks; ++k)
        list.append({uid, start + quint32(k / 5)});
    return list;
}

// Shown on failure as rows a reader can compare.
QString describe(const QList<Talk> &talks)
{
    QStringList rows;
    for (const Talk &t : talks)
        rows.append(QStringLiteral("{%1 from %2 x%3 @%4}")
                        .arg(t.uid)
                        .arg(t.firstBlock)
                        .arg(t.blockCount)
                        .arg(t.startTime));
    return rows.join(u' ');
}

} // namespace

class TestTalks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_data()
    {
        QTest::addColumn<QList<AMR_BLOCK>>("blocks");
        QTest::addColumn<QList<Talk>>("talks");

        QTest::newRow("empty") << QList<AMR_BLOCK>() << QList<Talk>();
        QTest::newRow("one block") << run(7, morning, 1) << QList<Talk>{{7, 0, 1, morning}};
        QTest::newRow("all one speaker") << run(7, morning, 600) << QList<Talk>{{7, 0, 600, morning}};
        // Blocks 0 to 7 are the first speaker's, so the second talk begins at index 8. Both
        // speakers have blocks stamped morning + 1, so here the change of speaker alone makes the
        // cut.
        QTest::newRow("speaker change without a pause")
            << run(7, morning, 8) + run(8, morning + 1, 4)
            << QList<Talk>{{7, 0, 8, morning}, {8, 8, 4, morning + 1}};
        QTest::newRow("a speaker again after another is a new talk")
            << run(7, morning, 5) + run(8, morning + 1, 5) + run(7, morning + 2, 5)
            << QList<Talk>{{7, 0, 5, morning}, {8, 5, 5, morning + 1}, {7, 10, 5, morning + 2}};
        // The last block of the first run is said at morning + 1.
        QTest::newRow("a pause of 3 s stays one talk")
            << run(7, morning, 10) + run(7, morning + 4, 5) << QList<Talk>{{7, 0, 15, morning}};
        // The gap is counted from the last block before it: (morning + 5) - (morning + 1) = 4, one
        // more than the longest pause that still joins.
        QTest::newRow("a pause of 4 s starts the next talk")
            << run(7, morning, 10) + run(7, morning + 5, 5)
            << QList<Talk>{{7, 0, 10, morning}, {7, 10, 5, morning + 5}};
        QTest::newRow("time going backwards starts the next talk")
            << run(7, morning + 60, 5) + run(7, morning, 5)
            << QList<Talk>{{7, 0, 5, morning + 60}, {7, 5, 5, morning}};
        QTest::newRow("a clock stepping back by a second too")
            << run(7, morning + 1, 2) + run(7, morning, 2)
            << QList<Talk>{{7, 0, 2, morning + 1}, {7, 2, 2, morning}};
        // In 32-bit unsigned arithmetic 0 - 4294967295 is 1, which would pass for a pause of one
        // second. It is a step back in time and has to start a new talk.
        QTest::newRow("unsigned times near the top do not wrap")
            << QList<AMR_BLOCK>{{7, 4294967295u}, {7, 0}, {7, 4294967295u}}
            << QList<Talk>{{7, 0, 1, 4294967295u}, {7, 1, 1, 0}, {7, 2, 1, 4294967295u}};
    }

    void grouping()
    {
        QFETCH(QList<AMR_BLOCK>, blocks);
        QFETCH(QList<Talk>, talks);
        const QList<Talk> grouped = Talks::group(blocks);
        // The message spells out both lists, which a plain comparison of these types would not
        // show.
        QVERIFY2(grouped == talks, qPrintable(describe(grouped) + QStringLiteral(" != ") + describe(talks)));
    }

    // Whatever the blocks, the talks cover every block once, in order, and each is one speaker's.
    void talksCoverEveryBlockOnce()
    {
        // The fixed seed gives the same blocks in each run, so a failure can be repeated.
        QRandomGenerator random(24);
        QList<AMR_BLOCK> blocks;
        quint32 time = morning;
        for (int i = 0; i < 5000; ++i) {
            // The upper bound is exclusive, so steps run from -2 to 5 s and include steps back,
            // pauses that join and pauses that split.
            time += random.bounded(-2, 6);
            blocks.append({quint32(random.bounded(3)), time});
        }
        const QList<Talk> talks = Talks::group(blocks);
        qsizetype next = 0;
        for (const Talk &talk : talks) {
            // Each talk has to begin where the one before ended, which rules out both gaps and
            // overlaps.
            QCOMPARE(talk.firstBlock, next);
            QVERIFY(talk.blockCount > 0 && talk.lengthMs() > 0);
            for (qsizetype b = talk.firstBlock; b < talk.endBlock(); ++b)
                QCOMPARE(blocks.at(b).uid, talk.uid);
            QCOMPARE(talk.startTime, blocks.at(talk.firstBlock).time);
            next = talk.endBlock();
        }
        // Without this check, blocks dropped at the end of the list would go unnoticed.
        QCOMPARE(next, blocks.size());

        // Every block finds its own talk.
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            const std::optional<qsizetype> at = Talks::indexOfBlock(talks, b);
            QVERIFY(at);
            QVERIFY(talks.at(*at).firstBlock <= b && b < talks.at(*at).endBlock());
        }
        // Indices just outside either end give no talk, and so does an empty list.
        QCOMPARE(Talks::indexOfBlock(talks, -1), std::nullopt);
        QCOMPARE(Talks::indexOfBlock(talks, blocks.size()), std::nullopt);
        QCOMPARE(Talks::indexOfBlock({}, 0), std::nullopt);
    }

    void shownTimes_data()
    {
        QTest::addColumn<int>("blockCount");
        QTest::addColumn<QString>("length");

        QTest::newRow("one block") << 1 << "0:01";
        QTest::newRow("five blocks") << 5 << "0:01";
        // 36 blocks of 200 ms are 7200 ms, and the part second is rounded up to 8 s. A single
        // block therefore shows as 0:01 and not as 0:00.
        QTest::newRow("a part second counts") << 36 << "0:08";
        QTest::newRow("a minute") << 300 << "1:00";
        // Minutes are not turned into hours: 18000 / 5 = 3600 s shows as 60:00.
        QTest::newRow("an hour") << 18000 << "60:00";
    }

    void shownTimes()
    {
        QFETCH(int, blockCount);
        QFETCH(QString, length);
        const Talk talk{7, 100, blockCount, morning};
        QCOMPARE(talk.lengthText(), length);
        QCOMPARE(talk.lengthMs(), qint64(blockCount) * 200);
        // The position inside the recording, not a clock time: 100 blocks come before this talk,
        // and 100 * 200 ms = 20000 ms.
        QCOMPARE(talk.startMs(), qint64(20000));
        // Local time of day, here UTC+8.
        QCOMPARE(talk.startText(), QStringLiteral("10:15:02"));
    }

    void speakersInTheOrderTheyFirstTalk()
    {
        const QList<Talk> talks = Talks::group(run(9, morning, 5) + run(4, morning + 1, 5) +
                                               run(9, morning + 2, 5) + run(6, morning + 3, 5));
        // Speaker 9 talks twice and is listed once, ahead of the lower numbers, so the result is
        // neither sorted nor repeated.
        QCOMPARE(Talks::speakersOf(talks), (QList<quint32>{9, 4, 6}));
    }
};

QTEST_GUILESS_MAIN(TestTalks)
#include "tst_talks.moc"
