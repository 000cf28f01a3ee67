/*
 * Only macOS yields a value; the two error messages differ for readers but share one canonical
 * text.
 */
#include "sources.h"

SourceResult Sources::vendor(const std::optional<DeviceInfo> &info)
{
    if (!info)
        return SourceError{QStringLiteral("Failed to get vendor")};
    if (info->productType == QLatin1String("macos"))
        return SourceValue{"Apple Inc."};
    return SourceError{QStringLiteral("Unable to determine vendor")};
}
