/*
 * Compares the text that MapScript builds for the map page, such as script calls, coordinates and
 * the page's address, with the exact text expected. The scriptTexts table calls the builders while
 * its rows are filled, so the slot itself has only to compare two finished results. A result is an
 * optional string, empty when a coordinate is not finite. MapCalls gathers several calls in order,
 * leaves out those empty ones and joins the rest into one script. No page is loaded and no script
 * is run.
 */
#include "mapscript.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using Script = std::optional<QString>;
// Gives the optional string a meta type, by which addColumn and QFETCH match a cell to its column.
// The macro specialises a Qt template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

class TestMapScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scriptTexts_data()
    {
        QTest::addColumn<Script>("actual");
        QTest::addColumn<Script>("expected");
        using namespace MapScript;

        QTest::newRow("special marker as the page receives it")
            << addSpecialMarker(1041, 22.543096, 113.953456, QStringLiteral("Unit 7 2025-08-03 10:15:02"),
                                QStringLiteral("marker_red.png"))
            << Script(u"addSpecialMarker(1041, 22.543096, 113.953456, 'Unit 7 2025-08-03 10:15:02', "
                      u"'marker_red.png')"_qs);
        QTest::newRow("whole numbers keep a decimal place")
            << center(22.0, 114.0) << Script(u"center(22.0, 114.0)"_qs);
        // The shortest text of 1e-7 has an exponent, so the zeros have to be written out.
        QTest::newRow("negative and tiny coordinates in decimal form")
            << center(-33.8688, 1e-7) << Script(u"center(-33.8688, 0.0000001)"_qs);
        // As doubles, 0.1 + 0.2 is not 0.3. It takes 17 significant digits to tell the two apart,
        // while 1/3 needs 16, so a fixed number of digits would get one of them wrong.
        QTest::newRow("shortest form that reads back")
            << center(0.1 + 0.2, 1.0 / 3.0) << Script(u"center(0.30000000000000004, 0.3333333333333333)"_qs);
        QTest::newRow("plain marker: fifth argument false")
            << addMarker(1754198102, 22.5, 113.9, QStringLiteral("2025-08-03 10:15:02"))
            << Script(u"addMarker(1754198102, 22.5, 113.9, '2025-08-03 10:15:02', false)"_qs);
        QTest::newRow("quote in a device name")
            << addMarker(7, 1.5, 2.5, QStringLiteral("Truck's radio"))
            << Script(uR"(addMarker(7, 1.5, 2.5, 'Truck\'s radio', false))"_qs);
        QTest::newRow("backslash, CR and LF") << addMarker(7, 1.5, 2.5, QStringLiteral("a\\b\r\nc"))
                                              << Script(uR"(addMarker(7, 1.5, 2.5, 'a\\b\r\nc', false))"_qs);
        // The text starts with a backslash and a quote. Escaping the quote alone would give \\'
        // where the two backslashes pair up and the quote ends the literal. With the backslash
        // doubled as well the result is \\\' and the rest stays text.
        QTest::newRow("escape that tries to close the literal")
            << addMarker(7, 1.5, 2.5, QStringLiteral("\\'); alert(1); //"))
            << Script(uR"(addMarker(7, 1.5, 2.5, '\\\'); alert(1); //', false))"_qs);
        QTest::newRow("markup stays text")
            << addMarker(7, 1.5, 2.5, QStringLiteral("</script><b>x</b>"))
            << Script(uR"(addMarker(7, 1.5, 2.5, '</script><b>x</b>', false))"_qs);
        QTest::newRow("script line separators escaped")
            << addMarker(7, 1.5, 2.5, QStringLiteral("a\u2028b\u2029c"))
            << Script(uR"(addMarker(7, 1.5, 2.5, 'a\u2028b\u2029c', false))"_qs);
        // An empty text still has to give '' or the image name would move up to fourth place.
        QTest::newRow("quote in an image name")
            << addSpecialMarker(-1, 1.0, 2.0, QString(), QStringLiteral("o'x.png"))
            << Script(uR"(addSpecialMarker(-1, 1.0, 2.0, '', 'o\'x.png'))"_qs);
        // This is 2^53 + 1, which a double cannot hold, so an id that passed through a double
        // would come out changed.
        QTest::newRow("delMarker") << Script(delMarker(9007199254740993))
                                   << Script(u"delMarker(9007199254740993)"_qs);
        QTest::newRow("clear") << Script(clear()) << Script(u"clear()"_qs);
        QTest::newRow("empty polyline") << polyline({}) << Script(u"polyline([])"_qs);
        QTest::newRow("polyline: no spaces, comma after every point")
            << polyline({{22.5, 113.9}, {22.6, 113.8}})
            << Script(u"polyline([{lat:22.5,lng:113.9},{lat:22.6,lng:113.8},])"_qs);

        // Script() holds no value at all, which is not the same as a Script holding empty text.
        QTest::newRow("NaN latitude dropped") << center(notANumber, 1.0) << Script();
        QTest::newRow("infinite longitude dropped") << addMarker(1, 1.0, -inf, QString()) << Script();
        QTest::newRow("special marker with NaN dropped")
            << addSpecialMarker(1, notANumber, 1.0, QString(), QStringLiteral("end.png")) << Script();
        // One bad point drops the whole line. It is not drawn through the remaining points.
        QTest::newRow("polyline with one bad point dropped")
            << polyline({{1.0, 2.0}, {inf, 2.0}}) << Script();
    }

    void scriptTexts()
    {
        QFETCH(Script, actual);
        QFETCH(Script, expected);
        QCOMPARE(actual, expected);
    }

    // Every double reads back exactly from its text.
    void coordinatesRoundTrip()
    {
        // 5e-324 is the smallest positive double and needs over 300 decimal places without an
        // exponent. 1e15 + 0.5 has a large whole part with a fraction that must survive.
        for (const double value : {22.543096, -0.0001, 179.99999999999997, 5e-324, 1e15 + 0.5, -90.0}) {
            const QString text = MapScript::coordinate(value);
            QVERIFY2(!text.contains(u'e'), qPrintable(text));
            QCOMPARE(text.toDouble(), value);
        }
    }

    void pageAddress_data()
    {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("expected");

        QTest::newRow("other account, local service with port")
            << u"http://127.0.0.1:8600/api/mini"_qs << false
            << u"http://127.0.0.1:8600/gmap.html?t=1754198102123"_qs;
        QTest::newRow("Chinese account") << u"https://dispatch.example/api/mini"_qs << true
                                         << u"https://dispatch.example/amap.html?t=1754198102123"_qs;
        // The whole path goes, /kestrel included, while the scheme, host and port 8443 stay.
        QTest::newRow("service below a path: the page is at the root")
            << u"https://dispatch.example:8443/kestrel/api/mini"_qs << false
            << u"https://dispatch.example:8443/gmap.html?t=1754198102123"_qs;
    }

    void pageAddress()
    {
        QFETCH(QString, apiBase);
        QFETCH(bool, chinese);
        QFETCH(QString, expected);
        // The time is passed in rather than read from the clock, so the t= part can be compared
        // exactly.
        QCOMPARE(MapScript::pageAddress(apiBase, chinese, 1754198102123), expected);
    }

    void passKeepsOrderAndLeavesOutBadCalls()
    {
        MapCalls calls;
        // The calls are chained here and continued on the same object in the next statement, so
        // each one must add to calls itself and not to a copy.
        calls.delMarker(1).addSpecialMarker(1, 22.0, 114.0, QStringLiteral("a"), QStringLiteral("start.png"));
        calls.center(notANumber, 0.0).polyline({{22.0, 114.0}}).clear();
        QCOMPARE(calls.statements(),
                 QStringList({u"delMarker(1)"_qs, u"addSpecialMarker(1, 22.0, 114.0, 'a', 'start.png')"_qs,
                              u"polyline([{lat:22.0,lng:114.0},])"_qs, u"clear()"_qs}));
        // Several calls each get their own try block, so one that throws in the page does not keep
        // the later ones from running.
        QCOMPARE(calls.script(), u"try{delMarker(1)}catch(e){}\n"
                                 u"try{addSpecialMarker(1, 22.0, 114.0, 'a', 'start.png')}catch(e){}\n"
                                 u"try{polyline([{lat:22.0,lng:114.0},])}catch(e){}\n"
                                 u"try{clear()}catch(e){}\n"_qs);

        // One call alone is evaluated as its own text.
        QCOMPARE(MapCalls().clear().script(), u"clear()"_qs);
        // A pass whose only call was left out counts as empty, so a caller can tell that there is
        // nothing to run.
        QVERIFY(MapCalls().center(inf, 0.0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMapScript)
#include "tst_mapscript.moc"
