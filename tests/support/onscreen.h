#pragma once

#include "hands.h"
#include "ui/modaloverlay.h"
#include "ui/mytextfield.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

// What a user sees over a window and how they press it; for suites with or without the service.
namespace OnScreen {

// A control as a user knows it: its own name, or that of the field it edits.
inline QString controlName(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    for (const QWidget *field = w; field; field = field->parentWidget()) {
        if (qobject_cast<const MyTextField *>(field))
            return field->objectName();
    }
    return w->objectName();
}

// Kept for the suites' existing calls; a click through the window like any other.
inline void tap(QWidget *control)
{
    Hands::click(control);
}

// The row of a view whose data in that role is the value; invalid while a filter leaves it out.
inline QModelIndex rowWith(const QAbstractItemView *view, int role, const QVariant &value)
{
    if (!view || !view->model())
        return {};
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0), role, value, 1, Qt::MatchExactly);
    return found.value(0);
}

// Clicks a row of a view where it is drawn, and lets the click's queued work run.
inline void tapRow(QAbstractItemView *view, const QModelIndex &index)
{
    Hands::clickRow(view, index);
}

// The texts of the toasts on screen (at most one).
inline QStringList visibleToasts(const QWidget &window)
{
    QStringList texts;
    for (QWidget *layer : window.findChildren<QWidget *>(QStringLiteral("toast"))) {
        if (layer->isVisible())
            texts.append(layer->findChild<QLabel *>(QStringLiteral("toastMessage"))->text());
    }
    return texts;
}

// The dialog of that kind on screen: "inputDialog", "actionSheet", "confirmDialog", ...
inline ModalOverlay *dialog(const QWidget &window, const char *name)
{
    for (auto *overlay : window.findChildren<ModalOverlay *>(QLatin1String(name))) {
        if (overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

// Closes whatever dialogs a test left open, so the next one starts with a bare window.
inline void closeDialogs(const QWidget &window)
{
    for (auto *overlay : window.findChildren<ModalOverlay *>())
        overlay->finish();
}

} // namespace OnScreen
