#pragma once

#include <QDateTime>

#include <functional>

// "Now" for everything that keeps the picture current: refresh intervals, "as of" and "offline
// since", alert times, fix ages and message periods. The machine's clock, unless a test puts it
// on the local service's.
namespace LiveClock {

QDateTime now();
// An empty clock gives the machine's back.
void setForTesting(std::function<QDateTime()> clock);

// A period that ends at that second (since 1970) has not ended yet.
bool runs(qint64 endSeconds);

} // namespace LiveClock
