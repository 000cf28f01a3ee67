#include "liveclock.h"

namespace {

std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

namespace LiveClock {

QDateTime now()
{
    return testClock() ? testClock()() : QDateTime::currentDateTime();
}

void setForTesting(std::function<QDateTime()> clock)
{
    testClock() = std::move(clock);
}

bool runs(qint64 endSeconds)
{
    return now().toSecsSinceEpoch() < endSeconds;
}

} // namespace LiveClock
