#pragma once

#include "basepage.h"
#include "webviewmap.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <new>
#include <optional>

class QVBoxLayout;

// The state of a location page: its own controls above the service's map page, which fills the
// rest. It owns the map bridge: hidden before the frame leaves the page, disposed with the page.
class LocMapPageState : public BasePageWidgetState
{
    Q_OBJECT
public:
    explicit LocMapPageState(BasePageWidget *page);
    ~LocMapPageState() override;

    WebViewMap *map() const { return m_map; }

protected:
    // The page's controls go here, top to bottom.
    QVBoxLayout *controls() const { return m_controls; }
    // The body with the map in place once it can be shown; derived build() sets body to it.
    QWidget *mapBody();
    void initState() override;

private:
    WebViewMap *m_map;
    QWidget *m_body;
    QVBoxLayout *m_column;
    QVBoxLayout *m_controls;
    bool m_mapInitialised = false;
    bool m_mapPlaced = false;
};

// The pool for reading large texts: Qt's global pool also serves the raster paint engine, which
// waits on it, so long work there would stall painting.
QThreadPool *backgroundPool();

// Runs work on the background pool and hands its result to done on the receiver's thread, only
// while the receiver lives: for texts large enough to stall the window. A work that runs out of
// memory hands over nothing, and the console goes on.
template <typename T>
void runInBackground(QObject *receiver, std::function<T()> work, std::function<void(std::optional<T>)> done)
{
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    auto *watcher = new QFutureWatcher<std::optional<T>>(receiver);
    QObject::connect(watcher, &QFutureWatcher<std::optional<T>>::finished, receiver,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         if (watcher->future().resultCount() > 0)
                             done(watcher->future().result());
                     });
    watcher->setFuture(promise->future());
    backgroundPool()->start([promise, work = std::move(work)] {
        promise->start();
        std::optional<T> result;
        try {
            result = work();
        } catch (const std::bad_alloc &) {
            result.reset();
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
}
