#pragma once

#include <QObject>
#include <QTest>

#include <optional>

// Runs one asynchronous call bound to a receiver and waits for its callback; nothing when it never came.
template <typename Result, typename Start> std::optional<Result> await(Start start, int timeoutMs = 10000)
{
    QObject receiver;
    std::optional<Result> result;
    start(&receiver, [&](const Result &value) { result.emplace(value); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return result;
}
