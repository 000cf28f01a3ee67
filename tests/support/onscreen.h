#pragma once

#include "ui/modaloverlay.h"

#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QWidget>

// What a user sees over a window and how they press it; for suites with or without the service.
namespace OnScreen {

inline void tap(QWidget *control)
{
    QVERIFY(control);
    QTest::mouseClick(control, Qt::LeftButton);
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
