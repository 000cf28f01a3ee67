#include "sources.h"

#include <cstring>
#include <limits>

SourceResult Sources::architecture()
{
    // Volatile keeps the subtraction at run time: the compiler's own not-a-number need not be
    // the processor's.
    volatile float cell[1] = {std::numeric_limits<float>::infinity()};
    const double wide = cell[0];
    volatile double difference = wide - wide;
    cell[0] = float(difference);

    const float stored = cell[0];
    unsigned char bytes[sizeof stored];
    std::memcpy(bytes, &stored, sizeof stored);
    return SourceValue{int(bytes[3])};
}
