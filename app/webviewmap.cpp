#include "webviewmap.h"

#include "manager.h"
#include "mapview.h"
#include "messages.h"
#include "modules.h"
#include "netproxy.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QOpenGLContext>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

// Qt's own hooks for the global share context (exported by Qt GUI, used by the web engine).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

Module &mapModule()
{
    // Made on first use and shared by all maps in the process.
    static Module module("libkestrel-mapview.so");
    return module;
}

// Returns a reference to the pointer itself, so that setFactoryForTesting can assign through it.
MapViewFactory *&testFactory()
{
    static MapViewFactory *factory = nullptr;
    return factory;
}

} // namespace

// Shared by all maps and read as each call is sent, so a change affects later calls only.
int WebViewMap::evaluationDeadlineMs = 5000;

WebViewMap::WebViewMap(QObject *parent) : QObject(parent) {}

WebViewMap::~WebViewMap()
{
    dispose();
}

QStringList WebViewMap::moduleCandidates()
{
    return mapModule().candidates();
}

void WebViewMap::setModulePathForTesting(const QString &path)
{
    mapModule().setPathForTesting(path);
}

void WebViewMap::setFactoryForTesting(MapViewFactory *factory)
{
    testFactory() = factory;
}

MapViewFactory *WebViewMap::factory()
{
    if (testFactory())
        return testFactory();
    static const bool proxyHanded = [] {
        // Read once, as the engine starts: it follows the same proxy setting as the console.
        const QStringList switches = NetProxy::browserSwitches();
        if (!switches.isEmpty()) {
            const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                    (given + ' ' + switches.join(QLatin1Char(' ')).toUtf8()).trimmed());
        }
        // The web engine wants a shared GL context from the application's start; made before its
        // library loads, when the first map opens, so that a start without a map keeps the GL
        // driver (with no GPU, a software rasteriser and LLVM) out of the process.
        if (!qt_gl_global_share_context()) {
            auto *context = new QOpenGLContext(QCoreApplication::instance());
            context->create();
            qt_gl_set_global_share_context(context);
        }
        return true;
    }();
    Q_UNUSED(proxyHanded);
    return mapModule().instance<MapViewFactory>();
}

void WebViewMap::initMap(QObject *receiver, std::function<void(bool)> done)
{
    m_pageAddress = MapScript::pageAddress(Manager::API_BASE, Manager::instance().isChineseAccount(),
                                           QDateTime::currentMSecsSinceEpoch());
    // Once this is false, a later initMap does not look for the factory again.
    if (m_available)
        m_available = factory() != nullptr;
    m_settingsMade = m_available;
    const bool available = m_available;
    // Posted, so done does not run before initMap returns, and is dropped if the receiver is
    // deleted first.
    QTimer::singleShot(0, receiver ? receiver : this, [done = std::move(done), available] {
        if (done)
            done(available);
    });
}

QWidget *WebViewMap::getMapWdiget(std::function<void()> rebuild)
{
    // A later call replaces the callback but keeps an existing view, so a page can call this again
    // from the callback without a second view being made.
    m_rebuild = std::move(rebuild);
    // One area from the first build on, so that a page may place it before initMap has answered;
    // what it shows changes inside it.
    if (!m_area) {
        m_area = new QWidget;
        m_area->setObjectName(QStringLiteral("mapArea"));
        auto *layout = new QVBoxLayout(m_area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_available || m_lost) {
        showText();
    } else if (m_settingsMade && !m_view && !m_disposed) {
        // The view's callbacks may come after this object is gone, so they check a QPointer
        // instead of capturing this.
        QPointer<WebViewMap> self(this);
        m_view = factory()->create(
            QUrl(m_pageAddress),
            [self](bool ok) {
                if (self)
                    self->onLoaded(ok);
            },
            [self] {
                if (self)
                    self->onLost();
            });
        m_viewWidget = m_view->widget();
        m_viewWidget->setObjectName(QStringLiteral("mapView"));
        m_area->layout()->addWidget(m_viewWidget);
    }
    // hide() may have been called before the area existed; m_hidden carries the request over to
    // here.
    if (m_hidden)
        hide();
    return m_area;
}

void WebViewMap::showText()
{
    if (!m_label) {
        m_label = new QLabel(m_area);
        m_label->setObjectName(QStringLiteral("check_webview2"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setFont(Fonts::pixelFont(m_label->font(), 12));
        m_label->setStyleSheet(QStringLiteral("color: black;"));
        m_area->layout()->addWidget(m_label);
    }
    // Set on each call, because the reason can change after the label is made.
    m_label->setText(Messages::tr(m_lost ? QStringLiteral("map_lost") : QStringLiteral("check_webview2")));
}

void WebViewMap::onLost()
{
    if (m_lost || m_disposed)
        return;
    // Set first, so that a repeated report is ignored and new calls are no longer sent to the
    // view.
    m_lost = true;
    m_controller = false;
    // Their answers will not come: the passes waiting on them go on.
    QPointer<WebViewMap> self(this);
    // The list is emptied before the loop, so a late answer or deadline finds its call gone and
    // does not run done again.
    for (const std::shared_ptr<PendingCall> &call : std::exchange(m_pending, {})) {
        if (call->target && call->done) {
            // Posted, so the callbacks do not run in the middle of this change of state; by then
            // the map may be disposed, hence the second check.
            QTimer::singleShot(0, call->target, [self, call] {
                if (self && !self->m_disposed)
                    call->done();
            });
        }
    }
    // Out of the engine's own signal before the view goes.
    if (m_viewWidget) {
        m_viewWidget->hide();
        m_viewWidget->deleteLater();
    }
    m_view = nullptr;
    if (m_area)
        showText();
    Q_EMIT lost();
}

void WebViewMap::onLoaded(bool ok)
{
    // Later loads are still reported through pageLoaded, but only the first, successful or not,
    // emits controllerReady and runs the rebuild callback.
    const bool first = !m_controller;
    m_controller = true;
    Q_EMIT pageLoaded(ok);
    if (first) {
        Q_EMIT controllerReady();
        if (m_rebuild)
            m_rebuild();
    }
}

bool WebViewMap::hasController() const
{
    return m_controller && m_viewWidget && !m_disposed && !m_lost;
}

void WebViewMap::hide()
{
    m_hidden = true;
    if (!m_area)
        return;
    // Still laid out and alive, only not drawn.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_area->graphicsEffect());
    // Repeated calls reuse the effect already on the area.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_area);
        m_area->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.0);
}

void WebViewMap::dispose()
{
    // The flag is set and the list emptied before the view is deleted, so an answer or a loss
    // reported while it goes finds nothing to run.
    m_disposed = true;
    m_controller = false;
    m_view = nullptr;
    m_rebuild = nullptr;
    m_pending.clear();
    // Its pending evaluations end with it, their callbacks unrun. The area stays with the page.
    delete m_viewWidget.data();
}

void WebViewMap::finishLater(QObject *receiver, Done done)
{
    if (!done)
        return;
    // Posted even though nothing is sent, so that done does not run before evaluate returns to its
    // caller.
    QTimer::singleShot(0, receiver ? receiver : this, std::move(done));
}

void WebViewMap::evaluate(const std::optional<QString> &script, QObject *receiver, Done done)
{
    if (!hasController()) {
        finishLater(receiver, std::move(done));
        return;
    }
    // Shared by the list, the page's answer and the deadline timer; whichever comes first finishes
    // the call.
    auto call = std::make_shared<PendingCall>(PendingCall{receiver ? receiver : this, std::move(done)});
    m_pending.append(call);
    QPointer<WebViewMap> self(this);
    // A dropped call still goes through the page, empty, so that its answer keeps its place
    // behind the calls issued before it.
    m_view->evaluate(script.value_or(QString()), [self, call](const QVariant &) {
        if (self)
            self->finish(call);
    });
    // If the page has not answered by then, the call finishes anyway, so a caller waiting on it is
    // not stuck.
    QTimer::singleShot(evaluationDeadlineMs, this, [this, call] { finish(call); });
}

void WebViewMap::finish(const std::shared_ptr<PendingCall> &call)
{
    // Answered already, or dropped with the view.
    if (!m_pending.removeOne(call))
        return;
    // The call has left the list by now, so done may issue new calls or dispose of the map.
    if (!m_disposed && call->target && call->done)
        call->done();
}

void WebViewMap::center(double lat, double lng, QObject *receiver, Done done)
{
    // This and the methods below differ only in the script they ask for. A run of done means that
    // the call is over, not that it worked: evaluate discards the page's answer, and a deadline or
    // a loss looks the same to the caller.
    evaluate(MapScript::center(lat, lng), receiver, std::move(done));
}

void WebViewMap::addMarker(qint64 id, double lat, double lng, const QString &label, QObject *receiver,
                           Done done)
{
    evaluate(MapScript::addMarker(id, lat, lng, label), receiver, std::move(done));
}

void WebViewMap::addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                  const QString &imageName, QObject *receiver, Done done)
{
    evaluate(MapScript::addSpecialMarker(id, lat, lng, label, imageName), receiver, std::move(done));
}

void WebViewMap::delMarker(qint64 id, QObject *receiver, Done done)
{
    evaluate(MapScript::delMarker(id), receiver, std::move(done));
}

void WebViewMap::polyline(const QList<MapPoint> &points, QObject *receiver, Done done)
{
    evaluate(MapScript::polyline(points), receiver, std::move(done));
}

void WebViewMap::clear(QObject *receiver, Done done)
{
    evaluate(MapScript::clear(), receiver, std::move(done));
}

void WebViewMap::run(const MapCalls &calls, QObject *receiver, Done done)
{
    // An empty batch becomes nullopt, for which evaluate sends an empty script, so done still
    // waits its turn.
    evaluate(calls.isEmpty() ? std::nullopt : std::optional(calls.script()), receiver, std::move(done));
}
