/*
 * Feeds hand-made JSON through Conv::intVal and the record readers and checks what comes out, both
 * for odd input that is read leniently and for input that has to be refused. A slot whose name
 * ends in _data fills a table, and Qt Test then runs the slot of the same name once per row.
 * Device rows start from the record that device() builds and change just the members under test.
 * The slots share no state, so they can run alone or in any order.
 */
#include "conv.h"
#include "fixtures.h"
#include "records.h"

#include <QTest>

// Test columns carry their values by meta-type, so Json has to be declared before addColumn and
// QFETCH use it below.
Q_DECLARE_METATYPE(Json)

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The value alone cannot tell bad input from a real zero, so each row also states whether the
    // JSON type was acceptable. The text "abc" gives 0 and is still well formed; a list gives 0
    // and is not.
    void intVal_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("wellFormed");

        QTest::newRow("integer") << QByteArray("17") << qint64(17) << true;
        QTest::newRow("negative integer") << QByteArray("-3") << qint64(-3) << true;
        // The raw string keeps the inner quotes, so the parser sees a JSON text here and not a
        // number.
        QTest::newRow("text") << QByteArray(R"("17")") << qint64(17) << true;
        QTest::newRow("text with spaces") << QByteArray(R"(" 42 ")") << qint64(42) << true;
        QTest::newRow("text with plus") << QByteArray(R"("+5")") << qint64(5) << true;
        QTest::newRow("text with minus") << QByteArray(R"("-5")") << qint64(-5) << true;
        // Base 16 is chosen by the prefix: 1 * 16 + 15 = 31. The next row shows that a minus sign
        // may stand before it.
        QTest::newRow("hexadecimal text") << QByteArray(R"("0x1F")") << qint64(31) << true;
        QTest::newRow("negative hexadecimal text") << QByteArray(R"("-0x10")") << qint64(-16) << true;
        QTest::newRow("text not a number") << QByteArray(R"("abc")") << qint64(0) << true;
        QTest::newRow("empty text") << QByteArray(R"("")") << qint64(0) << true;
        QTest::newRow("text with a fraction") << QByteArray(R"("1.5")") << qint64(0) << true;
        // Twenty digits exceed the qint64 maximum of 9223372036854775807; the result is 0, neither
        // clamped nor wrapped.
        QTest::newRow("decimal text too large")
            << QByteArray(R"("99999999999999999999")") << qint64(0) << true;
        QTest::newRow("null") << QByteArray("null") << qint64(0) << true;
        // A real is refused even when its value is whole: 1.0 does not pass as 1.
        QTest::newRow("real") << QByteArray("1.0") << qint64(0) << false;
        QTest::newRow("boolean") << QByteArray("true") << qint64(0) << false;
        QTest::newRow("list") << QByteArray("[1]") << qint64(0) << false;
        QTest::newRow("object") << QByteArray(R"({"a":1})") << qint64(0) << false;
    }

    void intVal()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, expected);
        QFETCH(bool, wellFormed);
        // Starts as false, so the rows that expect true pass only if intVal sets it.
        bool ok = false;
        QCOMPARE(Conv::intVal(Json::parse(json.toStdString()), &ok), expected);
        QCOMPARE(ok, wellFormed);
    }

    void deviceReadsLeniently_data()
    {
        QTest::addColumn<Json>("object");
        QTest::addColumn<qint64>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("online");

        // An online value of 2 reads as true, so the flag is more than a comparison with 1.
        QTest::newRow("numbers as texts")
            << Json(device().uid("17").online("2")) << qint64(17) << "Unit 1" << true;
        QTest::newRow("uid not a number")
            << Json(device().uid("abc").online("0")) << qint64(0) << "Unit 1" << false;
        QTest::newRow("uid null, online 0")
            << Json(device().uid(nullptr).online(0)) << qint64(0) << "Unit 1" << false;
        // Absent members do not fail the record: uid falls back to 0 and name to empty text.
        QTest::newRow("members missing")
            << Json(device().without("uid").without("name")) << qint64(0) << "" << false;
        QTest::newRow("empty name") << Json(device().named("")) << qint64(1) << "" << false;
        QTest::newRow("uid with spaces") << Json(device().uid(" 42 ")) << qint64(42) << "Unit 1" << false;
    }

    void deviceReadsLeniently()
    {
        QFETCH(Json, object);
        QFETCH(qint64, uid);
        QFETCH(QString, name);
        QFETCH(bool, online);
        const auto d = POC_DEVICE::fromJson(object);
        // Leaves the slot when the record was refused, so the lines below may dereference d.
        QVERIFY(d);
        QCOMPARE(d->uid, uid);
        QCOMPARE(d->name, name);
        QCOMPARE(d->online, online);
        QVERIFY(!d->selected);
    }

    void deviceDates()
    {
        const auto d = POC_DEVICE::fromJson(device()
                                                .set("reg_time", "")
                                                .set("expired_time", "2024-03-07 10:00:00")
                                                .set("gps_expired_time", nullptr)
                                                .set("rec_expired_time", "soon"));
        QVERIFY(d);
        // Present but empty, null or unreadable: an empty date; absent: no date at all.
        QCOMPARE(d->reg_time, std::optional<QString>(QString()));
        // The time of day is dropped: "2024-03-07 10:00:00" is kept as "2024-03-07".
        QCOMPARE(d->expired_time, std::optional<QString>(QStringLiteral("2024-03-07")));
        // The expected value is an optional that holds empty text, so std::nullopt would fail
        // here. QString treats null and empty text as equal, so either of those passes.
        QCOMPARE(d->gps_expired_time, std::optional<QString>(QString()));
        QCOMPARE(d->rec_expired_time, std::optional<QString>(QString()));
        QVERIFY(!d->iccid1);

        const auto undated = POC_DEVICE::fromJson(device());
        QVERIFY(undated && !undated->reg_time && !undated->expired_time);
    }

    // Leniency covers the content of a value but not its JSON type. One member of a wrong type is
    // enough to lose the whole record, where a text such as "abc" for uid would only have given 0.
    void malformedMemberFailsTheRecord_data()
    {
        QTest::addColumn<Json>("object");
        QTest::newRow("real uid") << Json(device().uid(1.5));
        QTest::newRow("boolean online") << Json(device().online(true));
        QTest::newRow("name a number") << Json(device().set("name", 7));
        QTest::newRow("iccid1 a list") << Json(device().set("iccid1", Json::array()));
        QTest::newRow("date a number") << Json(device().set("expired_time", 20240307));
        // A wrong type counts even in a member the record does not keep, so such members cannot
        // simply be skipped when reading.
        QTest::newRow("unkept member malformed") << Json(device().set("func_gps", Json::object()));
        QTest::newRow("unkept text malformed") << Json(device().set("user_account", false));
        QTest::newRow("not an object") << Json::array({1, 2});
    }

    void malformedMemberFailsTheRecord()
    {
        QFETCH(Json, object);
        QVERIFY(!POC_DEVICE::fromJson(object));
    }

    void malformedElementFailsTheWholeList()
    {
        const Json good = Json::array({device().uid(1), device().uid(2)});
        const auto list = readRecords<POC_DEVICE>(good);
        QVERIFY(list);
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(1).uid, 2);

        // The first element is good, yet no list comes back, not even a shorter one holding that
        // element.
        QVERIFY(!readRecords<POC_DEVICE>(Json::array({device().uid(1), device().uid(true)})));
        QVERIFY(!readRecords<POC_DEVICE>(Json(nullptr)));
        // An empty array is a success with no records, unlike the null above, which is a failure.
        QVERIFY(readRecords<POC_DEVICE>(Json::array())->isEmpty());
    }

    void groupsAndShortDevices()
    {
        const auto g = GROUP::fromJson(group(7, "Night shift"));
        QVERIFY(g);
        QCOMPARE(g->gid, 7);
        QCOMPARE(g->title, QStringLiteral("Night shift"));
        // This value comes from group() itself, as the call above passes only the id and the
        // title.
        QCOMPARE(g->user_id, 1001);
        QVERIFY(!GROUP::fromJson({{"id", 7}, {"title", Json::array()}}));

        const auto s = SIMPLE_DEVICE::fromJson({{"uid", "9"}, {"iccid", "x"}});
        QVERIFY(s && s->uid == 9 && s->name.isEmpty());
        QVERIFY(!SIMPLE_DEVICE::fromJson({{"uid", 9}, {"iccid", 12}}));

        POC_DEVICE d = *POC_DEVICE::fromJson(device().uid(5).named("巡逻车 3"));
        // Set before the conversion to show that toSimple() does not carry the selection over.
        d.selected = true;
        const SIMPLE_DEVICE simple = d.toSimple();
        QCOMPARE(simple.uid, 5);
        QCOMPARE(simple.name, QStringLiteral("巡逻车 3"));
        QVERIFY(!simple.selected);
    }

    void recordingLength_data()
    {
        QTest::addColumn<qint64>("fsize");
        QTest::addColumn<QString>("duration");
        // A recording is a head of 26 bytes followed by blocks of 178 bytes, five to a second: 26
        // + 890 = 916 bytes last one second. Part seconds are dropped, so the four blocks of the
        // next row give zero.
        QTest::newRow("five blocks") << qint64(26 + 5 * 178) << QStringLiteral("00:00:01");
        QTest::newRow("four blocks") << qint64(26 + 4 * 178) << QStringLiteral("00:00:00");
        QTest::newRow("below the head") << qint64(25) << QStringLiteral("00:00:00");
        QTest::newRow("negative") << qint64(-1000) << QStringLiteral("00:00:00");
        QTest::newRow("one hour") << qint64(26 + 18000 * 178) << QStringLiteral("01:00:00");
        // 3723 * 5 + 4 = 18619 blocks; divided by 5 that is 3723 s with four blocks left over, and
        // 3723 = 3600 + 2 * 60 + 3.
        QTest::newRow("mixed") << qint64(26 + (3723 * 5 + 4) * 178) << QStringLiteral("01:02:03");
        // Hours are not cut to two digits and do not roll over into days.
        QTest::newRow("over 99 hours")
            << qint64(26) + qint64(100 * 3600 * 5) * 178 << QStringLiteral("100:00:00");
    }

    void recordingLength()
    {
        QFETCH(qint64, fsize);
        const auto item =
            REC_ITEM::fromJson({{"gid", "12"}, {"name", "Night"}, {"size", fsize}, {"dlurl", "http://x/1"}});
        QVERIFY(item);
        QCOMPARE(item->gid, 12);
        QVERIFY(item->date.isEmpty());
        // QTEST compares with the value of the named column directly, so the slot needs no QFETCH
        // for it.
        QTEST(item->duration, "duration");
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
