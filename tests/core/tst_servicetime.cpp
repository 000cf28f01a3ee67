/*
 * Checks the conversion of a service time text into a local calendar date. The time zone is fixed
 * for the whole process by TZ, so one table holds the rows for all zones and localDate_data()
 * picks those of the current one. The remaining slots cover what a table of single conversions
 * cannot show: the effect of an earlier call, and an input with no value at all.
 */
#include "common.h"

#include <QTest>

// Run once per zone: ctest sets TZ, and each run checks the rows written for that zone.
class TestServiceTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localDate_data()
    {
        QTest::addColumn<QString>("serviceTime");
        QTest::addColumn<QString>("expected");

        struct Row
        {
            // The exact TZ value the row belongs to. In this POSIX notation the sign is the
            // reverse of the usual one: CST-8 is eight hours ahead of UTC and EST5EDT five hours
            // behind it in winter.
            const char *zone;
            const char *name;
            const char *serviceTime;
            // Empty when the text cannot be read as a date and time, so a refusal and an empty
            // input look the same to the caller.
            const char *expected;
        };
        // Text without a designator is taken as UTC+8, then moved to the local zone. For UTC0,
        // 07:59:59 becomes 23:59:59 of the day before. For IST-5:30, 02:30 is 18:30 UTC of the day
        // before, and adding 5:30 gives local midnight. Text with its own designator skips the
        // UTC+8 step: 23:30Z under CST-8 is 07:30 of the next day. The rows sit one second, or a
        // few minutes, to either side of a date change, where an error in the offset shows.
        static const Row rows[] = {
            {"CST-8", "late evening stays on the day", "2024-03-07 23:59:59", "2024-03-07"},
            {"CST-8", "midnight", "2024-03-07 00:00:00", "2024-03-07"},
            {"CST-8", "date alone is China midnight", "2024-03-07", "2024-03-07"},
            {"CST-8", "UTC designator keeps its zone", "2024-03-07T23:30:00Z", "2024-03-08"},
            {"CST-8", "basic format", "20240307T235959", "2024-03-07"},
            {"CST-8", "fraction of a second", "2024-03-07 23:59:59.999", "2024-03-07"},
            {"CST-8", "end of day", "2024-03-07 24:00:00", "2024-03-08"},
            {"CST-8", "empty text", "", ""},
            {"CST-8", "not a date", "soon", ""},
            {"CST-8", "month out of range", "2024-13-01 10:00:00", ""},
            {"CST-8", "day out of range", "2024-02-30 10:00:00", ""},
            {"CST-8", "hour and minute only", "2024-03-07 23:59", "2024-03-07"},
            {"CST-8", "hour alone", "2024-03-07T23", "2024-03-07"},
            {"CST-8", "six-digit year", "+002024-03-07 10:00:00", "2024-03-07"},
            {"CST-8", "offset without colon", "2024-03-07T23:30:00+0000", "2024-03-08"},
            {"CST-8", "space before the designator", "2024-03-07 23:30:00 Z", "2024-03-08"},
            {"CST-8", "colon without minutes", "2024-03-07 10:", ""},
            {"CST-8", "three-digit time", "2024-03-07 105", ""},
            {"CST-8", "trailing text", "2024-03-07 10:00:00 tomorrow", ""},
            {"CST-8", "three-digit year", "202-03-07", ""},
            {"UTC0", "late evening is afternoon in UTC", "2024-03-07 23:59:59", "2024-03-07"},
            {"UTC0", "before 08:00 is the previous day", "2024-03-07 07:59:59", "2024-03-06"},
            {"UTC0", "08:00 is UTC midnight", "2024-03-07 08:00:00", "2024-03-07"},
            {"UTC0", "date alone", "2024-03-07", "2024-03-06"},
            {"UTC0", "positive offset keeps its zone", "2024-03-07T20:00:00+05:00", "2024-03-07"},
            {"UTC0", "negative offset keeps its zone", "2024-03-07 23:00:00-05:00", "2024-03-08"},
            {"EST5EDT,M3.2.0,M11.1.0", "winter morning is the previous day", "2024-03-07 05:00:00",
             "2024-03-06"},
            {"EST5EDT,M3.2.0,M11.1.0", "winter: 13:00 is local midnight", "2024-01-15 13:00:00",
             "2024-01-15"},
            {"EST5EDT,M3.2.0,M11.1.0", "winter: 12:59:59 is before midnight", "2024-01-15 12:59:59",
             "2024-01-14"},
            {"EST5EDT,M3.2.0,M11.1.0", "summer: 12:00 is local midnight", "2024-07-15 12:00:00",
             "2024-07-15"},
            {"EST5EDT,M3.2.0,M11.1.0", "summer: 11:59:59 is before midnight", "2024-07-15 11:59:59",
             "2024-07-14"},
            {"IST-5:30", "02:30 is local midnight", "2024-03-07 02:30:00", "2024-03-07"},
            {"IST-5:30", "02:45 is after local midnight", "2024-03-07 02:45:00", "2024-03-07"},
            {"IST-5:30", "02:29:59 is before local midnight", "2024-03-07 02:29:59", "2024-03-06"},
            {"NPT-5:45", "02:15 is local midnight", "2024-03-07 02:15:00", "2024-03-07"},
            {"NPT-5:45", "02:14:59 is before local midnight", "2024-03-07 02:14:59", "2024-03-06"},
            {"America/Moncton", "daylight time just before the 03:01 UTC change", "1993-10-31 11:00:30",
             "1993-10-31"},
            {"America/Moncton", "standard time after it, same quarter hour", "1993-10-31 11:10:00",
             "1993-10-30"},
        };
        const QByteArray zone = qgetenv("TZ");
        for (const Row &row : rows) {
            // The comparison is by content and exact, so the zone in a row has to be spelled just
            // as the test run sets it; otherwise the row is silently left out.
            if (zone == row.zone)
                QTest::newRow(row.name)
                    << QString::fromUtf8(row.serviceTime) << QString::fromUtf8(row.expected);
        }
    }

    void localDate()
    {
        QFETCH(QString, serviceTime);
        QFETCH(QString, expected);
        QCOMPARE(Common::getLocalDateTime_From_BeijingDateTime(serviceTime), expected);
    }

    // Moncton left daylight saving at 03:01 UTC, inside a quarter hour: each time on either side
    // keeps its own date whatever was converted just before it.
    void answerDoesNotDependOnTheCallBefore()
    {
        if (qgetenv("TZ") != "America/Moncton")
            QSKIP("rows for America/Moncton only");
        const QString before = QStringLiteral("1993-10-31 11:00:30"); // 03:00:30 UTC, 00:00:30 ADT
        const QString after = QStringLiteral("1993-10-31 11:10:00");  // 03:10 UTC, 23:10 AST
        // A plain pointer to the function, which the compiler can deduce only while the name is
        // not overloaded.
        const auto date = Common::getLocalDateTime_From_BeijingDateTime;
        // The later instant has the earlier date, because the clock went back an hour across
        // midnight between the two. Converting after, before, after makes each side follow the
        // other once, so an offset remembered from the previous call would give a wrong date in
        // one of the last two lines.
        QCOMPARE(date(after), QStringLiteral("1993-10-30"));
        QCOMPARE(date(before), QStringLiteral("1993-10-31"));
        QCOMPARE(date(after), QStringLiteral("1993-10-30"));
    }

    void nothingGivesEmptyText()
    {
        // No value at all gives the same empty text as an unreadable one.
        QCOMPARE(Common::getLocalDateTime_From_BeijingDateTime(std::nullopt), QString());
    }
};

QTEST_GUILESS_MAIN(TestServiceTime)
#include "tst_servicetime.moc"
