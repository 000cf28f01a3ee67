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
    // Evaluates the script while the map page is loaded. done gets its result (invalid after an
    // error, or when no map page is loaded and nothing ran) once the page has finished with it, and
    // never runs once the view is being destroyed.
    virtual void evaluate(const QString &script, std::function<void(const QVariant &result)> done) = 0;
};

class MapViewFactory
{
public:
    virtual ~MapViewFactory() = default;

    // A view with scripts enabled, starting to load url; its main frame goes nowhere but that page
    // (same scheme, host, port and path), and it opens no windows, reads no local files and does
    // not navigate on a drop. loaded runs after each finished load of the map page (ok false when
    // it could not be loaded), and lost once its renderer has ended, while the view lives.
    virtual MapView *create(const QUrl &url, std::function<void(bool ok)> loaded,
                            std::function<void()> lost) = 0;
};

#define KestrelMapViewFactory_iid "org.kestrel.console.MapViewFactory/2"
Q_DECLARE_INTERFACE(MapViewFactory, KestrelMapViewFactory_iid)
