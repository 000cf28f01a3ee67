/*
 * Filters the top-level windows by visibility and exact type; without a QGuiApplication, as under
 * a plain QCoreApplication, the list is empty.
 */
#include "sources.h"

#include <QGuiApplication>
#include <QWindow>

QList<QWindow *> Sources::applicationViews()
{
    QList<QWindow *> views;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return views;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() == Qt::Window)
            views.append(window);
    return views;
}
