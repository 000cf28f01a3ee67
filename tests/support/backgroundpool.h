#pragma once

#include "background.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>

// The console's background pool, held or drained by a test.
namespace BackgroundPool {

// Holds every thread of the pool until released: work handed to it waits, work on the UI thread
// does not.
class Blocked
{
public:
    Blocked()
    {
        QThreadPool *pool = backgroundPool();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i)
            pool->start([gate = m_gate] { gate->acquire(); });
    }
    ~Blocked() { release(); }
    Blocked(const Blocked &) = delete;
    Blocked &operator=(const Blocked &) = delete;

    void release()
    {
        m_gate->release(m_threads);
        m_threads = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads = 0;
};

// Waits until all work handed to the pool before the call has ended and its results have reached
// the UI thread. Once every thread runs a task of ours, each earlier task has finished and posted
// its result, and posted events are handled in the order they came.
inline bool drained(int timeoutMs = 20000)
{
    QThreadPool *pool = backgroundPool();
    const int threads = pool->maxThreadCount();
    auto started = std::make_shared<QSemaphore>();
    auto gate = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        pool->start([started, gate] {
            started->release();
            gate->acquire();
        });
    }
    const bool all = QTest::qWaitFor([&] { return started->available() == threads; }, timeoutMs);
    gate->release(threads);
    QCoreApplication::sendPostedEvents();
    return all;
}

} // namespace BackgroundPool
