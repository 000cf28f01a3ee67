#include "sources.h"

#include <algorithm>
#include <thread>

SourceResult Sources::numberOfProcessors()
{
    // The processors online, not the affinity mask, which can differ from one launch to the next.
    return SourceValue{std::max(1u, std::thread::hardware_concurrency())};
}
