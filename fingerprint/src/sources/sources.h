#pragma once

#include "fingerprint.h"
#include "source_result.h"

#include <QList>

class QWindow;

// The ten readings of the fingerprint, one file each. All but the vendor are read on the spot.
namespace Sources {

// [["en_US"]]: the operating system's locale name.
SourceResult locale();
// "Apple Inc." for a Mac, an error for any other machine or a failed request.
SourceResult vendor(const std::optional<DeviceInfo> &info);
// "linux", "macos", "windows".
SourceResult platform();
// Milliseconds east of Greenwich: the larger offset of last December and this June.
SourceResult timeZone();
// Sixteen results of this machine's double-precision library.
SourceResult math();
// The top byte of the processor's default not-a-number stored as a float: 255 on x86-64.
SourceResult architecture();
// The device pixel ratios of the application's views, ascending.
SourceResult pixelRatio();
SourceResult numberOfProcessors();
// Per view, the physical pixel size of its display as an ascending pair of doubles.
SourceResult screenResolution();
SourceResult motionReduced();

// The application's views: its visible plain top-level windows. Dialogs, menus and tool windows
// belong to a view and do not count on their own.
QList<QWindow *> applicationViews();

} // namespace Sources
