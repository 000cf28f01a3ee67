#pragma once

class QWidget;

// The window that holds the application root. Toasts and dialogs attach to it, so they can be
// raised from anywhere without a page at hand.
namespace AppWindow {

QWidget *host();
void setHost(QWidget *window);

} // namespace AppWindow
