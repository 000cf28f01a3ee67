#pragma once

#include "mapview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// Reads back from the local service's map page, through the web view a map page shows (the
// widget named "mapView"). Nothing when the view is not a web view or does not answer in time.
inline QVariant evaluateInMap(QWidget *mapView, const QString &script, int timeoutMs = 10000)
{
    auto *view = dynamic_cast<MapView *>(mapView);
    if (!view)
        return {};
    auto result = std::make_shared<std::optional<QVariant>>();
    view->evaluate(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

// The calls the page received, in order: objects {"name": "addMarker", "args": [...]}.
inline QJsonArray mapCalls(QWidget *mapView)
{
    const QVariant json = evaluateInMap(mapView, QStringLiteral("JSON.stringify(window.__calls)"));
    return QJsonDocument::fromJson(json.toString().toUtf8()).array();
}
