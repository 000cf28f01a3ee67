#pragma once

#include "mapview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

// Reads back from the local service's map page, through the web view (the widget named
// "mapView") inside the given widget: a map area, or a whole page. Nothing when there is no web
// view or it does not answer in time.
inline QVariant evaluateInMap(QWidget *within, const QString &script, int timeoutMs = 10000)
{
    QWidget *mapView = within && within->objectName() == u"mapView"
                           ? within
                           : (within ? within->findChild<QWidget *>(QStringLiteral("mapView")) : nullptr);
    auto *view = dynamic_cast<MapView *>(mapView);
    if (!view)
        return {};
    auto result = std::make_shared<std::optional<QVariant>>();
    view->evaluate(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

// The calls the page received, in order: objects {"name": "addMarker", "args": [...]}.
inline QJsonArray mapCalls(QWidget *within)
{
    const QVariant json = evaluateInMap(within, QStringLiteral("JSON.stringify(window.__calls)"));
    return QJsonDocument::fromJson(json.toString().toUtf8()).array();
}
