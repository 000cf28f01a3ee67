#include "mapview.h"

#include <QObject>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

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
    MapView *create(const QUrl &url, std::function<void(bool)> loaded) override
    {
        return new WebMapView(url, std::move(loaded));
    }
};

#include "mapviewplugin.moc"
