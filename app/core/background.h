#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <new>
#include <optional>

// The pool for reading large texts and replies: Qt's global pool also serves the raster paint
// engine, which waits on it, so long work there would stall painting.
QThreadPool *backgroundPool();

// Runs work on the background pool and hands its result to done on the receiver's thread, only
// while the receiver lives: for work large enough to stall the window. A work that runs out of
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
