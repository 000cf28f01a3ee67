#pragma once

#include <QtPlugin>

#include <functional>

class QUrl;
class QVariant;
class QWidget;

// The embedded web view lives in a module of its own, opened on first use, so that the console
// starts without loading the web engine. This is all the console sees of it.
class MapView
{
public:
    virtual ~MapView() = default;

    // The view itself; it belongs to whoever parents it, and deleting it ends the view.
    virtual QWidget *widget() = 0;
    // Evaluates the script in the current page. done gets its result (invalid after an error) once
    // the page has finished with it, and never runs once the view is being destroyed.
    virtual void evaluate(const QString &script, std::function<void(const QVariant &result)> done) = 0;
};

class MapViewFactory
{
public:
    virtual ~MapViewFactory() = default;

    // A view with the default settings and scripts enabled, starting to load url. loaded runs
    // after each finished load (ok false when the page could not be loaded) while the view lives.
    virtual MapView *create(const QUrl &url, std::function<void(bool ok)> loaded) = 0;
};

#define KestrelMapViewFactory_iid "org.kestrel.console.MapViewFactory/1"
Q_DECLARE_INTERFACE(MapViewFactory, KestrelMapViewFactory_iid)
