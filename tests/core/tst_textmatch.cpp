/*
 * Checks the search of a query inside a text, ignoring case, character width and the way accents
 * are composed. Rows of text, query and expected outcome feed a single check. The two sides enter
 * differently: Query takes the query as typed, while the text has to go through fold first.
 */
#include "textmatch.h"

#include <QTest>

class TestTextMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");

        const QString longQuery(200, QLatin1Char('a'));
        QTest::newRow("empty query matches all") << "Unit 7"
                                                 << "" << true;
        QTest::newRow("spaces alone match all") << "Unit 7"
                                                << "   " << true;
        QTest::newRow("Latin, other case") << "Truck North 7"
                                           << "nORTH" << true;
        QTest::newRow("Latin, not contained") << "Truck North 7"
                                              << "south" << false;
        QTest::newRow("spaces around the query") << "Truck North 7"
                                                 << "  north " << true;
        QTest::newRow("Chinese") << QStringLiteral("巡逻车 三号") << QStringLiteral("三号") << true;
        QTest::newRow("Chinese, other characters")
            << QStringLiteral("巡逻车") << QStringLiteral("货车") << false;
        // The query is U+FF11 U+FF12, not ASCII 12, so it is found only if both sides are reduced
        // to the same width.
        QTest::newRow("full-width digits in the query") << "Unit 12" << QStringLiteral("１２") << true;
        QTest::newRow("full-width letters in the text") << QStringLiteral("ＵＮＩＴ") << "unit" << true;
        QTest::newRow("IMEI prefix") << "860000000000012"
                                     << "86000" << true;
        QTest::newRow("IMEI, digits elsewhere") << "860000000000012"
                                                << "0013" << false;
        QTest::newRow("parenthesis is literal") << "Van (spare)"
                                                << "(sp" << true;
        QTest::newRow("parenthesis not in text") << "Van spare"
                                                 << "(" << false;
        // As a wildcard or a regular expression V* would match this text; taken literally it needs
        // a star after the V, and there is none.
        QTest::newRow("star is literal") << "Van spare"
                                         << "V*" << false;
        QTest::newRow("star in text") << "A*B"
                                      << "a*b" << true;
        // After C++ unescaping these are C:\fleet and \f; in a regular expression \f would mean a
        // form feed and miss the text.
        QTest::newRow("backslash is literal") << "C:\\fleet"
                                              << "\\f" << true;
        QTest::newRow("lone backslash, none in text") << "fleet"
                                                      << "\\" << false;
        QTest::newRow("emoji") << QStringLiteral("Bus 🚌 one") << QStringLiteral("🚌") << true;
        QTest::newRow("emoji not in text") << "Bus one" << QStringLiteral("🚒") << false;
        QTest::newRow("200 characters, longer than the text") << "aaaa" << longQuery << false;
        QTest::newRow("200 characters, contained") << "x" + longQuery + "y" << longQuery << true;
        QTest::newRow("accented capitals")
            << QStringLiteral("\u00C9COLE") << QStringLiteral("\u00E9cole") << true;
        // One code point in the text against e plus U+0301 in the query: they compare equal only
        // after both are brought to the same normal form.
        QTest::newRow("composed and decomposed e acute")
            << QStringLiteral("Caf\u00E9") << QStringLiteral("cafe\u0301") << true;
    }

    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(TextMatch::Query(query).matches(TextMatch::fold(text)), expected);
    }
};

QTEST_GUILESS_MAIN(TestTextMatch)
#include "tst_textmatch.moc"
