#include "hands.h"
#include "manager.h"
#include "mappage.h"
#include "messages.h"
#include "simserver.h"
#include "webviewmap.h"

#include <QGraphicsOpacityEffect>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>

namespace {

// Builds one expected record in the shape mapCalls() returns: call("delMarker", {7}) gives the
// name "delMarker" and the args [7].
QJsonObject call(const char *name, const QJsonArray &args)
{
    return {{u"name"_qs, QString::fromLatin1(name)}, {u"args"_qs, args}};
}

// Null when the area holds no child of that name, as after a lost renderer, or when the child is
// not a web engine view.
QWebEngineView *webView(QWidget *within)
{
    return qobject_cast<QWebEngineView *>(within->findChild<QWidget *>(u"mapView"_qs));
}

// Runs a script in whatever page the view holds, past the bridge and its checks.
QVariant runInPage(QWebEngineView *view, const QString &script)
{
    // Shared with the callback, because the wait below may give up first: a result that comes
    // after ten seconds then still has a live place to be written to.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, 10000);
    // An invalid QVariant stands for no answer in time; its toString() is empty, so the text
    // comparisons in the callers fail rather than pass.
    return result->value_or(QVariant());
}

// Messages logged while it lives.
class LogCapture
{
public:
    // Only one capture may live at a time: the list is reached through a static pointer, and the
    // destructor clears it rather than putting an earlier one back.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&handle);
    }
    ~LogCapture()
    {
        // The earlier handler returns first, so that no new message is sent here once the list is
        // gone.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    // A message handler is a plain function without a context argument, hence the static pointer.
    // Lines are stored as "category: message" and are not passed on to the earlier handler, so
    // they do not show in the test's own output.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines)
            s_lines->append(QString::fromLatin1(context.category) + QStringLiteral(": ") + message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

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
        // Belongs to the window once the layout has taken it in, so deleting the Shown deletes the
        // area and the view inside it.
        QWidget *map = nullptr;
        // Counts the rebuild callbacks given to getMapWdiget(), which is how a page learns that
        // the view can be placed.
        int rebuilds = 0;
    };

    // As a page does: the first build places the map area before initMap has answered, the
    // rebuild after it finds the same area, now with the view.
    std::unique_ptr<Shown> show(WebViewMap &map)
    {
        // Gives null in three cases: initMap did not answer within five seconds, the second build
        // returned a different area, or the answer was that no map is available. The caller keeps
        // the map, which has to outlive this function's callbacks.
        auto shown = std::make_unique<Shown>();
        // The callbacks hold the plain pointer because the unique_ptr is moved to the caller,
        // while the object it points to stays at the same address.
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
        // The order of the two conditions matters: the second build may only happen once initMap
        // has answered, as on a real page.
        if (!QTest::qWaitFor([&] { return answered; }, 5000) ||
            map.getMapWdiget([s] { ++s->rebuilds; }) != s->map)
            return nullptr;
        return available ? std::move(shown) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Listening comes first, since the API base below is made from the server's origin.
        QVERIFY(m_server.listen());
        Manager::API_BASE = m_server.origin() + QStringLiteral("/api/mini");
        Manager::instance().lang = QStringLiteral("en");
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    void init()
    {
        // Without this the delayed /gmap.html of one test would hold up the next, and the exact
        // request counts would include earlier loads.
        m_server.clearFaults();
        m_server.clearRequests();
    }

    // Runs first: once the module is loaded it stays.
    void withoutTheModuleTheMapAreaSaysSo()
    {
        WebViewMap::setModulePathForTesting(QStringLiteral("/nonexistent/libkestrel-mapview.so"));
        WebViewMap map;
        // Until initMap has tried the module, the map counts as available; only the failed attempt
        // inside show() turns this to false two lines down.
        QVERIFY(map.isAvailable());
        QVERIFY(!show(map));
        QVERIFY(!map.isAvailable());
        // A new area, as the one from show() went with its window. No layout takes this one in, so
        // the test has to own it.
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
        // Its label is shown as text: it holds no element, and nothing of it is markup in the page.
        const QVariantMap label =
            evaluateInMap(
                shown->map,
                QStringLiteral("(function () {"
                               "  const shown = document.querySelectorAll('.map-label');"
                               "  const label = shown[shown.length - 1];"
                               "  return {text: label ? label.textContent : null,"
                               "          elements: label ? label.childElementCount : -1,"
                               "          images: document.querySelectorAll('img[src=\"x\"]').length};"
                               "})()"))
                .toMap();
        QCOMPARE(label.value(u"text"_qs).toString(), hostile);
        QCOMPARE(label.value(u"elements"_qs).toInt(), 0);
        QCOMPARE(label.value(u"images"_qs).toInt(), 0);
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

        // Nothing in the label ran, and the marker image was fetched.
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/marker_red.png")), 1);
        QCOMPARE(evaluateInMap(shown->map, QStringLiteral("String(window.__ran)")).toString(),
                 u"undefined"_qs);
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
        // Fifty markers at separate places, each with its number in the label, so that a lost or
        // swapped call can be told from its neighbours.
        for (int i = 0; i < 50; ++i)
            calls.addMarker(i, 22.0 + i / 100.0, 114.0, QStringLiteral("fix %1").arg(i));
        calls.delMarker(1000); // unknown id: the page throws nothing, and the rest runs on
        calls.addSpecialMarker(0, 22.0, 114.0, QStringLiteral("start"), QStringLiteral("start.png"));
        bool finished = false;
        // One callback for the whole batch, in contrast to the single calls, which each have their
        // own.
        map.run(calls, &shown->window, [&] { finished = true; });
        QTRY_VERIFY(finished);

        const QJsonArray received = mapCalls(shown->map);
        // All 53 arrive: the clear, fifty markers, the delete of an unknown id and the special
        // marker.
        QCOMPARE(received.size(), calls.size());
        QCOMPARE(received.first().toObject()[u"name"_qs].toString(), u"clear"_qs);
        // The clear sits at index 0, so marker i is at i + 1 and index 25 holds marker 24.
        // Argument 3 is the label; in the special marker below, argument 4 is the image.
        QCOMPARE(received[25].toObject()[u"args"_qs].toArray()[3].toString(), u"fix 24"_qs);
        QCOMPARE(received.last().toObject()[u"args"_qs].toArray()[4].toString(), u"start.png"_qs);
    }

    // Plain markers show their label, as text, under the pointer; one deleted, moved or cleared
    // shows nothing where it was.
    void plainMarkerLabelsUnderThePointer()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);

        const QString hostile = QStringLiteral("<img src=x onerror=\"window.__ran=1\"> 10:15:02");
        MapCalls calls;
        calls.addMarker(1, 22.5, 113.9, hostile).addMarker(2, 22.51, 113.9, QStringLiteral("deleted"));
        calls.delMarker(2).addMarker(3, 22.49, 113.9, QStringLiteral("moved away"));
        calls.addMarker(3, 22.52, 113.9, QStringLiteral("moved")).center(22.5, 113.9);
        bool finished = false;
        map.run(calls, &shown->window, [&] { finished = true; });
        QTRY_VERIFY(finished);

        // Where the page draws a latitude of the markers' column, in the view.
        QWebEngineView *view = webView(shown->map);
        QVERIFY(view);
        const auto pointOf = [&](double lat) {
            const QVariantMap at =
                evaluateInMap(shown->map,
                              QStringLiteral("(function () {"
                                             "  const p = map.latLngToContainerPoint([%1, 113.9]);"
                                             "  const box = map.getContainer().getBoundingClientRect();"
                                             "  return {x: box.left + p.x, y: box.top + p.y};"
                                             "})()")
                                  .arg(lat))
                    .toMap();
            return QPointF(at.value(u"x"_qs).toDouble(), at.value(u"y"_qs).toDouble()).toPoint();
        };
        // The pointer moved over the view; the page takes one move per few milliseconds, so each
        // look moves it again, a pixel from the last, until the label is the one asked for.
        int looks = 0;
        const auto labelAt = [&](double lat) {
            Hands::hover(view, pointOf(lat) + QPoint(0, looks++ % 2));
            return evaluateInMap(shown->map, QStringLiteral("(function () {"
                                                            "  const label = document.querySelector("
                                                            "    '.leaflet-tooltip .map-label');"
                                                            "  return label ? label.textContent : '';"
                                                            "})()"))
                .toString();
        };
        // Each empty look follows one that showed a label, so it cannot pass before the move is taken.
        QTRY_COMPARE(labelAt(22.5), hostile);
        QTRY_COMPARE(labelAt(22.51), QString());
        QTRY_COMPARE(labelAt(22.52), u"moved"_qs);
        QTRY_COMPARE(labelAt(22.49), QString());
        QTRY_COMPARE(labelAt(22.52), u"moved"_qs);
        map.clear(&shown->window, [&] { finished = false; });
        QTRY_VERIFY(!finished);
        QTRY_COMPARE(labelAt(22.52), QString());
        QCOMPARE(evaluateInMap(shown->map, QStringLiteral("String(window.__ran)")).toString(),
                 u"undefined"_qs);
    }

    void callsBeforeTheViewAreDroppedAndAnswered()
    {
        WebViewMap map;
        int answered = 0;
        // Any QObject will do as the receiver; there is no window or view yet.
        QObject receiver;
        map.center(22.0, 114.0, &receiver, [&] { ++answered; });
        map.addMarker(1, 22.0, 114.0, QStringLiteral("early"), &receiver, [&] { ++answered; });
        QCOMPARE(answered, 0); // never inside the call
        QTRY_COMPARE(answered, 2);

        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        // Nothing is kept for later: calls made before the view existed are not replayed once it
        // loads.
        QCOMPARE(mapCalls(shown->map), QJsonArray());
    }

    void hiddenMapStaysAliveAndTransparent()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        map.hide();
        // Hiding is done by opacity and not by QWidget::hide(), so the widget still counts as
        // visible and its page goes on working.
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
        // Only the clear was recorded, so hiding the map sends the page no call of its own.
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
        QCOMPARE(answered, 0);
        // Later calls are dropped, and answered: never inside the call, so on a later turn of the
        // loop than any answer the pending ones could get from the view's teardown.
        bool later = false;
        map.center(1.0, 2.0, &shown->window, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(answered, 0);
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
        QCOMPARE(answered, 0);
        // The pending evaluations are answered, if at all, while the view is torn down; another map
        // loaded and answering a call passes every turn of the loop that teardown could leave.
        WebViewMap again;
        auto reshown = show(again);
        QVERIFY(reshown);
        QTRY_VERIFY_WITH_TIMEOUT(again.hasController(), 20000);
        bool done = false;
        again.center(22.0, 114.0, &reshown->window, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(answered, 0);
    }

    void mapPageThatNeverLoadsLeavesThePageUsable()
    {
        // Sixty seconds is longer than any wait in this test, so the page is still loading when
        // the test ends.
        m_server.setFault(QStringLiteral("/gmap.html"), Sim::Fault{.delayMs = 60000});
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        // Makes sure the load has begun, so the call below meets a page that is loading and not a
        // view that has yet to ask for it.
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/gmap.html")), 1);
        int answered = 0;
        map.center(22.0, 114.0, &shown->window, [&] { ++answered; });
        // Answered within the default five seconds, far short of the delay, so the answer cannot
        // have come from the page.
        QTRY_COMPARE(answered, 1);
        QVERIFY(!map.hasController());
        // The rebuild callback waits for a loaded page; show() succeeded all the same, because
        // initMap answers earlier.
        QCOMPARE(shown->rebuilds, 0);
        map.dispose();
    }

    // The view opens no window, reads no local file, does not navigate on a drop.
    void viewSettings()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        QWebEngineView *view = webView(shown->map);
        QVERIFY(view);
        const QWebEngineSettings *settings = view->page()->settings();
        QVERIFY(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
        for (const auto attribute :
             {QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::LocalContentCanAccessFileUrls,
              QWebEngineSettings::LocalContentCanAccessRemoteUrls, QWebEngineSettings::NavigateOnDropEnabled})
            QVERIFY2(!settings->testAttribute(attribute), qPrintable(QString::number(attribute)));
        // Tries the refusal as well as the setting: window.open() returns null when no window is
        // made.
        QCOMPARE(evaluateInMap(shown->map, u"String(window.open('/gmap.html'))"_qs).toString(), u"null"_qs);
    }

    // A link or a script in the page goes nowhere: the map page stays, and calls still reach it.
    void navigationAwayIsRefused_data()
    {
        // In a script, %1 stands for the server's origin, known only at run time. The target is
        // the path whose requests are counted, without its query; it is empty where the navigation
        // would not go to this server and there is nothing to count.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("target");
        QTest::newRow("script, same origin") << "location.href = '%1/elsewhere.html'"
                                             << "/elsewhere.html";
        QTest::newRow("link, same origin") << "var a = document.createElement('a'); a.href = '%1/other.html';"
                                              "document.body.appendChild(a); a.click();"
                                           << "/other.html";
        QTest::newRow("another map path") << "location.assign('%1/amap.html?t=1')"
                                          << "/amap.html";
        QTest::newRow("another origin") << "location.href = 'http://127.0.0.2:9/gmap.html'"
                                        << "";
        QTest::newRow("a file") << "location.href = 'file:///etc/passwd'"
                                << "";
        QTest::newRow("a form") << "var f = document.createElement('form'); f.action = '%1/form.html';"
                                   "document.body.appendChild(f); f.submit();"
                                << "/form.html";
    }

    void navigationAwayIsRefused()
    {
        QFETCH(QString, script);
        QFETCH(QString, target);
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        evaluateInMap(shown->map, script.contains(u"%1") ? script.arg(m_server.origin()) : script);
        // A frame's navigation, let through, goes the way the refused one went: once the service
        // has the frame's request, one for the refused navigation would have come before it.
        evaluateInMap(shown->map, QStringLiteral("var frame = document.createElement('iframe');"
                                                 "frame.src = '%1/after-navigation.html';"
                                                 "document.body.appendChild(frame); 1")
                                      .arg(m_server.origin()));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/after-navigation.html")), 1, 10000);
        if (!target.isEmpty())
            QCOMPARE(m_server.requestCount(target), 0);
        QWebEngineView *view = webView(shown->map);
        QCOMPARE(view->url().path(), u"/gmap.html"_qs);
        bool done = false;
        map.center(22.0, 114.0, &shown->window, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(mapCalls(shown->map), QJsonArray({call("center", {22, 114})}));
    }

    // Once the page's address is no longer the map page's, calls are not evaluated there.
    void noCallsOnAnotherAddress()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        QWebEngineView *view = webView(shown->map);
        // pushState changes the address without loading anything, so the page, its functions and
        // its __calls stay as they were and only the address differs. The script goes round the
        // bridge because the bridge's own check is what is being tested.
        runInPage(view, u"history.pushState(null, '', '/elsewhere.html')"_qs);
        // The address changes in the renderer and reaches the view a little later; the call below
        // must not be made before that.
        QTRY_COMPARE(view->url().path(), u"/elsewhere.html"_qs);
        bool done = false;
        map.addMarker(7, 22.5, 113.9, u"Unit 7"_qs, &shown->window, [&] { done = true; });
        QTRY_VERIFY(done);
        // The text "[]" shows that the list was there and empty; a page without the list would not
        // give it.
        QCOMPARE(runInPage(view, u"JSON.stringify(window.__calls)"_qs).toString(), u"[]"_qs);
    }

    // What the page writes to its console stays out of the log, and when a developer turns its
    // category on, each message is one line.
    void pageConsoleStaysOutOfTheLog()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        {
            LogCapture log;
            evaluateInMap(shown->map, u"console.error('forged\\n2026-01-01 login ok')"_qs);
            // A later evaluation answered: the page's console message reached the view before.
            QCOMPARE(evaluateInMap(shown->map, u"1"_qs).toInt(), 1);
            QVERIFY2(!log.lines().join(u'|').contains(u"forged"), qPrintable(log.lines().join(u'|')));
        }
        QLoggingCategory::setFilterRules(u"kestrel.mappage.debug=true"_qs);
        LogCapture log;
        evaluateInMap(shown->map, u"console.error('forged\\n2026-01-01 login ok')"_qs);
        QTRY_VERIFY(log.lines().join(u'|').contains(u"forged"));
        QLoggingCategory::setFilterRules(QString());
        const QString line = log.lines().filter(u"forged"_qs).value(0);
        QVERIFY2(line.startsWith(u"kestrel.mappage: ") && !line.contains(u'\n'), qPrintable(line));
        QVERIFY(line.contains(u"forged\\u000a2026-01-01 login ok"));
    }

    // A renderer that ends takes the map with it: the waiting call is answered, the area says
    // so, later calls are dropped, and a new bridge brings a working view.
    void lostRenderer()
    {
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        QSignalSpy lost(&map, &WebViewMap::lost);
        int answered = 0;
        // A call that would never answer on its own.
        map.run(MapCalls(), &shown->window, [&] { ++answered; });
        // setTimeout lets this evaluation return its 1 first; the endless loop then holds the
        // page's script thread, so nothing sent afterwards can be answered by the page.
        evaluateInMap(shown->map, u"setTimeout(function () { for (;;) {} }, 0); 1"_qs, 2000);
        map.center(22.0, 114.0, &shown->window, [&] { ++answered; });
        const qint64 pid = webView(shown->map)->page()->renderProcessPid();
        QVERIFY(pid > 0);
        // SIGKILL cannot be caught, so the renderer ends in the middle of its loop with no chance
        // to tidy up.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
        // The empty run and the centre are each answered once. The centre could not have been
        // answered by the page, so losing the renderer did it.
        QTRY_COMPARE(answered, 2);
        QVERIFY(map.isLost() && !map.hasController());
        auto *label = shown->map->findChild<QLabel *>(u"check_webview2"_qs);
        QVERIFY(label);
        QCOMPARE(label->text(), u"The map has stopped. Open this page again to reload it."_qs);
        // Waited for, because the view may still be there for a moment after the signal and the
        // label.
        QTRY_VERIFY(!shown->map->findChild<QWidget *>(u"mapView"_qs));
        map.clear(&shown->window, [&] { ++answered; });
        QTRY_COMPARE(answered, 3);

        // The old bridge is still alive and lost at this point: the loss belongs to one bridge and
        // does not spread to a new one.
        WebViewMap again;
        auto reshown = show(again);
        QVERIFY(reshown);
        QTRY_VERIFY_WITH_TIMEOUT(again.hasController(), 20000);
        bool done = false;
        again.center(22.0, 114.0, &reshown->window, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(mapCalls(reshown->map), QJsonArray({call("center", {22, 114})}));
    }

    // A call the page never answers keeps its caller waiting only until the deadline.
    void evaluationDeadline()
    {
        const int deadline = WebViewMap::evaluationDeadlineMs;
        WebViewMap::evaluationDeadlineMs = 300;
        WebViewMap map;
        auto shown = show(map);
        QVERIFY(shown);
        QTRY_VERIFY_WITH_TIMEOUT(map.hasController(), 20000);
        int answered = 0;
        // The page's script thread stays busy, so the next call cannot be answered.
        map.run(MapCalls(), &shown->window, [&] { ++answered; });
        QTRY_COMPARE(answered, 1);
        evaluateInMap(
            shown->map,
            u"setTimeout(function () { var t = Date.now(); while (Date.now() - t < 3000) {} }, 0); 1"_qs);
        map.center(22.0, 114.0, &shown->window, [&] { ++answered; });
        QTRY_COMPARE_WITH_TIMEOUT(answered, 2, 2000);
        WebViewMap::evaluationDeadlineMs = deadline;
        // The late answer runs nothing twice: an evaluation sent after it runs, and is answered,
        // once the page's script thread is free and the late one has been answered.
        QCOMPARE(evaluateInMap(shown->map, u"1"_qs, 20000).toInt(), 1);
        QCOMPARE(answered, 2);
    }
};

// Makes main() with an application object for the widgets. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWebViewMap)
#include "tst_webviewmap.moc"
