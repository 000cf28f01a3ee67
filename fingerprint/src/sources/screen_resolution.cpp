#include "sources.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

SourceResult Sources::screenResolution()
{
    auto sizes = nlohmann::ordered_json::array();
    for (const QWindow *view : applicationViews()) {
        const QScreen *screen = view->screen();
        if (!screen)
            continue;
        // Geometry is in device-independent pixels; the display's own pixels are what identify it.
        const double ratio = screen->devicePixelRatio();
        const double width = screen->geometry().width() * ratio;
        const double height = screen->geometry().height() * ratio;
        sizes.push_back({std::min(width, height), std::max(width, height)});
    }
    return SourceValue{sizes};
}
