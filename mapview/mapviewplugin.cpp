#include "mapview.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <optional>

// The map page's own console: off unless a developer turns it on, and never the console's log.
Q_LOGGING_CATEGORY(lcMapPage, "kestrel.mappage", QtInfoMsg)

namespace {

// One logged line whatever the page writes.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else
            out += c;
    }
    return out;
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
}

// The page that may be shown: the map page it was made for, nothing else in its main frame.
class MapPage : public QWebEnginePage
{
public:
    MapPage(const QUrl &home, QObject *parent) : QWebEnginePage(parent), m_home(home)
    {
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &at) {
            if (!isHome(at))
                m_mapLoaded = false;
        });
    }

    bool isHome(const QUrl &url) const
    {
        return url.isValid() && url.scheme() == m_home.scheme() && url.host() == m_home.host() &&
               portOf(url) == portOf(m_home) && url.path() == m_home.path();
    }

    // Whether the document in the main frame is the map page, loaded.
    bool mapLoaded() const { return m_mapLoaded; }

    // The end of a load this page let start; a refused navigation leaves the document as it was
    // and is not one.
    std::optional<bool> takeFinishedLoad(bool ok)
    {
        if (!m_navigating)
            return std::nullopt;
        m_navigating = false;
        m_mapLoaded = ok && isHome(url());
        return m_mapLoaded;
    }

    void ended() { m_mapLoaded = false; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame)
            return true;
        if (!isHome(url))
            return false;
        m_navigating = true;
        m_mapLoaded = false;
        return true;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override
    {
        qCDebug(lcMapPage, "%s:%d: %s", qUtf8Printable(escaped(source)), line,
                qUtf8Printable(escaped(message)));
    }

private:
    QUrl m_home;
    bool m_navigating = false;
    bool m_mapLoaded = false;
};

class WebMapView : public QWebEngineView, public MapView
{
public:
    WebMapView(const QUrl &url, std::function<void(bool)> loaded, std::function<void()> lost)
        : m_page(new MapPage(url, this))
    {
        QWebEngineSettings *s = m_page->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        setPage(m_page);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this, loaded = std::move(loaded)](bool ok) {
            const std::optional<bool> finished = m_page->takeFinishedLoad(ok);
            if (finished && loaded)
                loaded(*finished);
        });
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this, lost = std::move(lost)] {
            m_page->ended();
            if (lost)
                lost();
        });
        m_page->load(url);
    }

    ~WebMapView() override
    {
        // The page answers its pending evaluations while it is torn down, after this body.
        *m_alive = false;
    }

    QWidget *widget() override { return this; }

protected:
    // The engine draws the page in a child widget that keeps Tab for the page's own links and
    // buttons, so a keyboard would never leave the map: Tab and Shift+Tab go on to the console's
    // next control instead.
    void childEvent(QChildEvent *event) override
    {
        QWebEngineView::childEvent(event);
        if (event->added() && event->child()->isWidgetType())
            event->child()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool plain = !(key->modifiers() & ~Qt::ShiftModifier);
            if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        return QWebEngineView::eventFilter(watched, event);
    }

    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        if (!m_page->mapLoaded()) {
            // Whatever is loaded now is not the map page: it gets no device's name or position.
            QTimer::singleShot(0, this, [done = std::move(done)] {
                if (done)
                    done(QVariant());
            });
            return;
        }
        m_page->runJavaScript(script, [alive = m_alive, done = std::move(done)](const QVariant &result) {
            if (*alive && done)
                done(result);
        });
    }

private:
    MapPage *m_page;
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
        // The console made the shared GL context the engine wants just before loading this module;
        // a map needs no GPU: the view draws in software.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    MapView *create(const QUrl &url, std::function<void(bool)> loaded, std::function<void()> lost) override
    {
        return new WebMapView(url, std::move(loaded), std::move(lost));
    }
};

#include "mapviewplugin.moc"
