#include "batchrun.h"
#include "messages.h"
#include "session.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// A stand-in service: answers each item a turn later with the ret the table gives it, and keeps
// the order in which the items were asked for.
struct FakeService
{
    QHash<qint64, qint64> refusals; // key -> ret
    QList<qint64> asked;
    bool hold = false;
    QList<std::function<void()>> held;

    BatchRun::Step step()
    {
        return [this](const BatchRun::Item &item, QObject *receiver, Done<> done) {
            asked.append(item.key);
            const qint64 ret = refusals.value(item.key, 0);
            auto answer = [done, ret, key = item.key] {
                done(Answer<>{ret, ret == 0 ? QStringLiteral("ok %1").arg(key)
                                            : QStringLiteral("no %1").arg(key)});
            };
            if (hold)
                held.append(answer);
            else
                QTimer::singleShot(0, receiver, answer);
        };
    }
};

QList<BatchRun::Item> itemsOf(std::initializer_list<qint64> keys)
{
    QList<BatchRun::Item> items;
    for (qint64 key : keys)
        items.append({key, QStringLiteral("Unit %1").arg(key), QStringLiteral("86%1").arg(key)});
    return items;
}

class TestBatchRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { BatchRun::gapMs = 0; }

    // In order, one at a time; a refusal is noted with its message and the run goes on; items
    // left out are never asked for.
    void runsEachInOrderAndNotesRefusals()
    {
        FakeService service;
        service.refusals.insert(3, 4);
        QList<BatchRun::Item> items = itemsOf({1, 2, 3, 4});
        items[1].outcome = BatchRun::Outcome::LeftOut;
        items[1].msg = QStringLiteral("period ended");
        BatchRun run(items, service.step());
        QSignalSpy progressed(&run, &BatchRun::progressed);
        QSignalSpy finished(&run, &BatchRun::finished);
        QCOMPARE(run.total(), 3);
        run.start();
        QVERIFY(finished.wait());
        QCOMPARE(service.asked, QList<qint64>({1, 3, 4}));
        QCOMPARE(progressed.size(), 3);
        QCOMPARE(progressed.last(), QVariantList({3, 3}));
        QCOMPARE(run.items().at(2).outcome, BatchRun::Outcome::Failed);
        QCOMPARE(run.items().at(2).msg, QStringLiteral("no 3"));
        QCOMPARE(run.count(BatchRun::Outcome::Done), 2);
        QCOMPARE(run.items().at(1).outcome, BatchRun::Outcome::LeftOut);
    }

    // Never two on the way at once: the next one goes out only after the answer.
    void oneInFlight()
    {
        FakeService service;
        service.hold = true;
        BatchRun run(itemsOf({1, 2, 3}), service.step());
        QSignalSpy finished(&run, &BatchRun::finished);
        run.start();
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(service.asked.size(), i);
            QCOMPARE(service.held.size(), 1);
            service.held.takeFirst()();
            if (i < 3)
                QTRY_COMPARE(service.asked.size(), i + 1);
        }
        QTRY_COMPARE(finished.size(), 1);
    }

    // A stop while a request is on its way keeps that answer and sends nothing more; the rest
    // read "not sent".
    void stopSendsNoMore()
    {
        FakeService service;
        service.hold = true;
        BatchRun run(itemsOf({1, 2, 3}), service.step());
        QSignalSpy finished(&run, &BatchRun::finished);
        run.start();
        run.stop();
        QCOMPARE(finished.size(), 0);
        service.held.takeFirst()();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(service.asked, QList<qint64>({1}));
        QCOMPARE(run.items().at(0).outcome, BatchRun::Outcome::Done);
        QCOMPARE(run.count(BatchRun::Outcome::NotSent), 2);
        QVERIFY(run.wasStopped());
    }

    // The sign-in ends while a request is out (the re-login the service asked for): that one is
    // counted as sent and refused, nothing more goes out, a late answer changes nothing.
    void signInEndedStopsTheRun()
    {
        Session::instance().signedIn(QStringLiteral("a@b"), QStringLiteral("http://127.0.0.1:1"));
        FakeService service;
        service.hold = true;
        BatchRun run(itemsOf({1, 2, 3, 4}), service.step());
        QSignalSpy finished(&run, &BatchRun::finished);
        run.start();
        service.held.takeFirst()();
        QTRY_COMPARE(service.asked.size(), 2);
        Session::instance().signedOut();
        QCOMPARE(finished.size(), 1);
        QVERIFY(run.signInEnded());
        QCOMPARE(run.answered(), 2);
        QCOMPARE(run.items().at(1).outcome, BatchRun::Outcome::Failed);
        QCOMPARE(run.items().at(1).msg, Messages::tr(QStringLiteral("need_relogin")));
        QCOMPARE(run.count(BatchRun::Outcome::NotSent), 2);
        service.held.takeFirst()();
        QCOMPARE(run.items().at(1).outcome, BatchRun::Outcome::Failed);
        QCOMPARE(service.asked.size(), 2);
        QCOMPARE(finished.size(), 1);
    }

    // One line per item, four tab-separated columns, whatever the names hold.
    void reportKeepsItsColumns()
    {
        FakeService service;
        QList<BatchRun::Item> items = itemsOf({1, 2});
        items[0].name = QStringLiteral("Tab\there \"quoted\", commas");
        items[1].name = QStringLiteral("two\nlines עברית 🚒");
        BatchRun run(items, service.step());
        QSignalSpy finished(&run, &BatchRun::finished);
        run.start();
        QVERIFY(finished.wait());
        const QStringList lines = run.report().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines)
            QCOMPARE(line.count(u'\t'), 3);
        QCOMPARE(lines.at(0).section(u'\t', 0, 0), QStringLiteral("Tab here \"quoted\", commas"));
        QCOMPARE(lines.at(1).section(u'\t', 0, 0), QStringLiteral("two lines עברית 🚒"));
        QCOMPARE(lines.at(1).section(u'\t', 3, 3), QStringLiteral("ok 2"));
    }

    // Nothing to send: the run ends at once.
    void emptyRunEnds()
    {
        FakeService service;
        BatchRun run({}, service.step());
        QSignalSpy finished(&run, &BatchRun::finished);
        run.start();
        QCOMPARE(finished.size(), 1);
        QVERIFY(service.asked.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
