#pragma once

#include "mapscript.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MapView;
class MapViewFactory;
class QLabel;
class QWidget;

// The map web page of the service inside an embedded web view, driven by script calls. Each map
// page owns one and disposes of it when it closes.
//
// Every operation is asynchronous: done runs once the page has evaluated the call, or, when the
// call was dropped (no controller yet, disposed, or the map gone), on the next turn of the event
// loop. A call the page has not answered within the deadline, or when its renderer ends, counts
// as done, so that a pass never waits for ever. done never runs once its receiver is gone, and a
// receiver of nullptr means the bridge itself. A call with a coordinate that is not finite is
// dropped. Calls issued one after another, even without awaiting each, reach the page in the
// order issued.
class WebViewMap : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void()>;

    explicit WebViewMap(QObject *parent = nullptr);
    ~WebViewMap() override;

    // Builds the page address and yields the availability flag: false when the web view module
    // cannot be loaded.
    void initMap(QObject *receiver, std::function<void(bool available)> done);

    // The map area, made on the first call and the same widget afterwards; the caller parents it.
    // Once initMap has answered it holds the web view loading the page address (named "mapView"),
    // or the check_webview2 text when the web view is not available, or the map_lost text once
    // the view's renderer has ended; it is transparent once hidden. rebuild runs once the
    // controller is there. Each build calls it again, so that its text follows the language.
    QWidget *getMapWdiget(std::function<void()> rebuild);

    // Makes the map transparent for the rest of the bridge's life; the view stays alive.
    void hide();
    // Ends the web view; later and pending calls are dropped.
    void dispose();

    void center(double lat, double lng, QObject *receiver = nullptr, Done done = {});
    void addMarker(qint64 id, double lat, double lng, const QString &label, QObject *receiver = nullptr,
                   Done done = {});
    void addSpecialMarker(qint64 id, double lat, double lng, const QString &label, const QString &imageName,
                          QObject *receiver = nullptr, Done done = {});
    void delMarker(qint64 id, QObject *receiver = nullptr, Done done = {});
    void polyline(const QList<MapPoint> &points, QObject *receiver = nullptr, Done done = {});
    void clear(QObject *receiver = nullptr, Done done = {});

    // A whole pass in one evaluation, in order; done runs once for all of it.
    void run(const MapCalls &calls, QObject *receiver = nullptr, Done done = {});

    bool isAvailable() const { return m_available; }
    bool isHidden() const { return m_hidden; }
    // Whether script calls take effect: the view exists and its page has finished loading once.
    bool hasController() const;
    bool isDisposed() const { return m_disposed; }
    // The view's renderer has ended: the map stays gone until the page is opened again.
    bool isLost() const { return m_lost; }

    // How long a call may keep its caller waiting.
    static int evaluationDeadlineMs;
    const QString &pageAddress() const { return m_pageAddress; }

    // Where the web view module is looked for, first match wins: next to the application library
    // (build tree), then in its private folder "kestrel" beside it (installed).
    static QStringList moduleCandidates();
    // The loaded module, loading it on the first call; nothing when it cannot be loaded.
    static MapViewFactory *factory();
    // Tests: look only here for the module (an empty path restores the normal search). Has no
    // effect once the module is loaded.
    static void setModulePathForTesting(const QString &path);
    // Tests: views come from this factory instead of the module (nullptr restores the module).
    static void setFactoryForTesting(MapViewFactory *factory);

Q_SIGNALS:
    // The controller is stored: script calls take effect from now on.
    void controllerReady();
    // A load of the map page finished (ok false: it could not be loaded).
    void pageLoaded(bool ok);
    // The view's renderer has ended.
    void lost();

private:
    struct PendingCall
    {
        QPointer<QObject> target;
        Done done;
    };

    void evaluate(const std::optional<QString> &script, QObject *receiver, Done done);
    void finish(const std::shared_ptr<PendingCall> &call);
    void finishLater(QObject *receiver, Done done);
    void onLoaded(bool ok);
    void onLost();
    void showText();

    QString m_pageAddress;
    bool m_available = true;
    bool m_hidden = false;
    bool m_disposed = false;
    bool m_settingsMade = false;
    QPointer<QWidget> m_area;
    QPointer<QLabel> m_label;
    QPointer<QWidget> m_viewWidget;
    MapView *m_view = nullptr; // the same object as m_viewWidget while that lives
    bool m_controller = false;
    bool m_lost = false;
    std::function<void()> m_rebuild;
    // Calls sent to the page and not answered yet, oldest first.
    QList<std::shared_ptr<PendingCall>> m_pending;
};
