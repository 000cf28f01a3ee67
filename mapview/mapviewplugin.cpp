#include "mapview.h"

#include <QCoreApplication>
#include <QObject>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

// Qt's own hooks for the global share context (exported by Qt GUI, used by the web engine).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

class WebMapView : public QWebEngineView, public MapView
{
public:
    WebMapView(const QUrl &url, std::function<void(bool)> loaded)
    {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        connect(this, &QWebEngineView::loadFinished, this, [loaded = std::move(loaded)](bool ok) {
            if (loaded)
                loaded(ok);
        });
        load(url);
    }

    ~WebMapView() override
    {
        // The page answers its pending evaluations while it is torn down, after this body.
        *m_alive = false;
    }

    QWidget *widget() override { return this; }

    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        page()->runJavaScript(script, [alive = m_alive, done = std::move(done)](const QVariant &result) {
            if (*alive && done)
                done(result);
        });
    }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

class WebMapViewFactory : public QObject, public MapViewFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KestrelMapViewFactory_iid)
    Q_INTERFACES(MapViewFactory)
public:
    WebMapViewFactory()
    {
        // The web engine wants a shared OpenGL context from the application's start, which
        // would cost every run of the console about 60 ms and 60 MB; it is made here instead,
        // when the first map opens. A map needs no GPU: the view draws in software.
        if (!qt_gl_global_share_context()) {
            auto *context = new QOpenGLContext(QCoreApplication::instance());
            context->create();
            qt_gl_set_global_share_context(context);
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    MapView *create(const QUrl &url, std::function<void(bool)> loaded) override
    {
        return new WebMapView(url, std::move(loaded));
    }
};

#include "mapviewplugin.moc"
