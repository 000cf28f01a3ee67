#include "manager.h"
#include "mappage.h"
#include "messages.h"
#include "simserver.h"
#include "webviewmap.h"

#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

QJsonObject call(const char *name, const QJsonArray &args)
{
    return {{u"name"_qs, QString::fromLatin1(name)}, {u"args"_qs, args}};
}

} // namespace

class TestWebViewMap : public QObject
{
    Q_OBJECT

private:
    Sim::Server m_server;

    // A window holding the map area, as a map page places it.
    struct Shown
    {
        QWidget window;
        QWidget *map = nullptr;
        int rebuilds = 0;
    };

    // As a page does: the first build places the map area before initMap has answered, the
    // rebuild after it finds the same area, now with the view.
    std::unique_ptr<Shown> show(WebViewMap &map)
    {
        auto shown = std::make_unique<Shown>();
        Shown *s = shown.get();
        shown->map = map.getMapWdiget([s] { ++s->rebuilds; });
        auto *layout = new QVBoxLayout(&shown->window);
        layout->addWidget(shown->map);
        shown->window.resize(800, 600);
        shown->window.show();
        bool available = false;
        bool answered = false;
        map.initMap(&shown->window, [&](bool ok) {
            available = ok;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }, 5000) ||
            map.getMapWdiget([s] { ++s->rebuilds; }) != s->map)
            return nullptr;
        return available ? std::move(shown) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        Manager::API_BASE = m_server.origin() + QStringLiteral("/api/mini");
        Manager::instance().lang = QStringLiteral("en");
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    void init()
    {
        m_server.clearFaults();
        m_server.clearRequests();
    }

    // Runs first: once the module is loaded it stays.
    void withoutTheModuleTheMapAreaSaysSo()
    {
        WebViewMap::setModulePathForTesting(QStringLiteral("/nonexistent/libkestrel-mapview.so"));
        WebViewMap map;
        QVERIFY(map.isAvailable());
        QVERIFY(!show(map));
        QVERIFY(!map.isAvailable());
        std::unique_ptr<QWidget> area(map.getMapWdiget({}));
        auto *label = area->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), u"Checking windows WebView2 environment..."_qs);
        QVERIFY(!area->findChild<QWidget *>(u"mapView"_qs));
        WebViewMap::setModulePathForTesting(QString());
    }

    void callsArriveIntactAndInOrder()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QVERIFY(shown->map->findChild<QWidget *>(u"mapView"_qs));
        QVERIFY(map.pageAddress().startsWith(m_server.origin() + QStringLiteral("/gmap.html?t=")));
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        QCOMPARE(shown->rebuilds, 1);

        const QString hostile = QStringLiteral("</script><script>window.__ran=1</script>"
                                               "<img src=x onerror=\"window.__ran=2\">\\'\r\n\u2028end");
        // Each call awaited before the next, as a page's pass does.
        QStringList done;
        const auto step = [&](const char *name) {
            return [&done, name] { done.append(QString::fromLatin1(name)); };
        };
        map.center(22.0, 114.0, shown.get() ? &shown->window : nullptr, step("center"));
        QTRY_COMPARE(done.size(), 1);
        map.addMarker(7, 22.5, 113.9, QStringLiteral("Truck's radio"), &shown->window, step("addMarker"));
        QTRY_COMPARE(done.size(), 2);
        map.addSpecialMarker(1041, 22.543096, 113.953456, hostile, QStringLiteral("marker_red.png"),
                             &shown->window, step("addSpecialMarker"));
        QTRY_COMPARE(done.size(), 3);
        map.polyline({{22.5, 113.9}, {22.6, 113.8}}, &shown->window, step("polyline"));
        map.polyline({}, &shown->window, step("empty polyline"));
        map.delMarker(7, &shown->window, step("delMarker"));
        map.center(qQNaN(), 1.0, &shown->window, step("dropped center"));
        map.clear(&shown->window, step("clear"));
        QTRY_COMPARE(done.size(), 8);
        // Issued back to back: the callbacks come in the order issued.
        QCOMPARE(done,
                 QStringList({u"center"_qs, u"addMarker"_qs, u"addSpecialMarker"_qs, u"polyline"_qs,
                              u"empty polyline"_qs, u"delMarker"_qs, u"dropped center"_qs, u"clear"_qs}));

        const QJsonArray calls = mapCalls(shown->map);
        const auto point = [](double lat, double lng) {
            return QJsonObject{{u"lat"_qs, lat}, {u"lng"_qs, lng}};
        };
        const QJsonArray expectedCalls(
            {call("center", {22, 114}), call("addMarker", {7, 22.5, 113.9, "Truck's radio", false}),
             call("addSpecialMarker", {1041, 22.543096, 113.953456, hostile, "marker_red.png"}),
             call("polyline", {QJsonValue(QJsonArray{point(22.5, 113.9), point(22.6, 113.8)})}),
             call("polyline", {QJsonValue(QJsonArray())}), call("delMarker", {7}), call("clear", {})});
        QCOMPARE(calls, expectedCalls);

        // The label was shown as text: nothing in it ran, and the marker image was fetched.
        QTest::qWait(300);
        QCOMPARE(evaluateInMap(shown->map, QStringLiteral("String(window.__ran)")).toString(),
                 u"undefined"_qs);
        QCOMPARE(m_server.requestCount(QStringLiteral("/marker_red.png")), 1);
        QVERIFY(m_server.requestCount(QStringLiteral("/maps/world.geojson")) == 1);
    }

    void passGoesInOneEvaluationInOrder()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);

        MapCalls calls;
        calls.clear();
        for (int i = 0; i < 50; ++i)
            calls.addMarker(i, 22.0 + i / 100.0, 114.0, QStringLiteral("fix %1").arg(i));
        calls.delMarker(1000); // unknown id: the page throws nothing, and the rest runs on
        calls.addSpecialMarker(0, 22.0, 114.0, QStringLiteral("start"), QStringLiteral("start.png"));
        bool finished = false;
        map.run(calls, &shown->window, [&] { finished = true; });
        QTRY_VERIFY(finished);

        const QJsonArray received = mapCalls(shown->map);
        QCOMPARE(received.size(), calls.size());
        QCOMPARE(received.first().toObject()[u"name"_qs].toString(), u"clear"_qs);
        QCOMPARE(received[25].toObject()[u"args"_qs].toArray()[3].toString(), u"fix 24"_qs);
        QCOMPARE(received.last().toObject()[u"args"_qs].toArray()[4].toString(), u"start.png"_qs);
    }

    void callsBeforeTheViewAreDroppedAndAnswered()
    {
        WebViewMap map;
        int answered = 0;
        QObject receiver;
        map.center(22.0, 114.0, &receiver, [&] { ++answered; });
        map.addMarker(1, 22.0, 114.0, QStringLiteral("early"), &receiver, [&] { ++answered; });
        QCOMPARE(answered, 0); // never inside the call
        QTRY_COMPARE(answered, 2);

        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        QCOMPARE(mapCalls(shown->map), QJsonArray());
    }

    void hiddenMapStaysAliveAndTransparent()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        map.hide();
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(shown->map->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 0.0);
        QVERIFY(shown->map->isVisible());
        // The page's next build gets the same, still transparent view, and calls still arrive.
        QCOMPARE(map.getMapWdiget({}), shown->map);
        QCOMPARE(effect->opacity(), 0.0);
        bool done = false;
        map.clear(&shown->window, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(mapCalls(shown->map).size(), 1);
    }

    void leavingWithCallsPendingDropsThem()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        int answered = 0;
        for (int i = 0; i < 200; ++i)
            map.addMarker(i, 22.0, 114.0, QStringLiteral("pending"), &shown->window, [&] { ++answered; });
        map.dispose();
        QVERIFY(shown->window.findChildren<QWidget *>(u"mapView"_qs).isEmpty());
        QTest::qWait(500);
        QCOMPARE(answered, 0);
        // Later calls are dropped, and answered.
        map.center(1.0, 2.0, &shown->window, [&] { ++answered; });
        QTRY_COMPARE(answered, 1);
    }

    void pageClosedUnderPendingCalls()
    {
        auto map = std::make_unique<WebViewMap>();
        auto shown = show(*map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map->hasController(), 20000);
        int answered = 0;
        for (int i = 0; i < 200; ++i)
            map->addMarker(i, 22.0, 114.0, QStringLiteral("pending"), &shown->window, [&] { ++answered; });
        // The page goes first, taking the view with it; then its bridge.
        shown.reset();
        map.reset();
        QTest::qWait(500);
        QCOMPARE(answered, 0);
    }

    void mapPageThatNeverLoadsLeavesThePageUsable()
    {
        m_server.setFault(QStringLiteral("/gmap.html"), Sim::Fault{.delayMs = 60000});
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/gmap.html")), 1);
        int answered = 0;
        map.center(22.0, 114.0, &shown->window, [&] { ++answered; });
        QTRY_COMPARE(answered, 1);
        QVERIFY(!map.hasController());
        QCOMPARE(shown->rebuilds, 0);
        map.dispose();
    }
};

QTEST_MAIN(TestWebViewMap)
#include "tst_webviewmap.moc"
