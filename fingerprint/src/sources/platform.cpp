/*
 * Picks the name at compile time, so it tells the build's target without a runtime probe.
 */
#include "sources.h"

#include <QtGlobal>

SourceResult Sources::platform()
{
#if defined(Q_OS_MACOS)
    return SourceValue{"macos"};
#elif defined(Q_OS_WIN)
    return SourceValue{"windows"};
#elif defined(Q_OS_LINUX)
    return SourceValue{"linux"};
#else
    return SourceValue{"unknown"};
#endif
}
