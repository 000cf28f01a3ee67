/*
 * Collects one ratio per view, duplicates included, and sorts them so that window order cannot
 * change the fingerprint.
 */
#include "sources.h"

#include <QWindow>

#include <algorithm>
#include <vector>

SourceResult Sources::pixelRatio()
{
    std::vector<double> ratios;
    for (const QWindow *view : applicationViews())
        ratios.push_back(view->devicePixelRatio());
    std::sort(ratios.begin(), ratios.end());
    return SourceValue{ratios};
}
