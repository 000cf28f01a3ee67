#pragma once

#include <QString>

#include <functional>

// The one transient message of the console, also its waiting indicator: a grey box with a spinner
// above the text, centred over the window beside the side menu. Showing a toast replaces the one on
// screen; it removes itself after its duration unless hide() comes first.
namespace Toast {

// duration: whole seconds before the toast removes itself. windowOffset: width of the strip at the
// window's left edge that the toast leaves out (the side menu); 0 centres it in the whole window.
// Without a host window nothing is shown, but the previous toast is still removed.
void show(const QString &message, int duration = 2, int windowOffset = 260);

// A button under the message: pressing it removes the toast, then runs the action.
struct Action
{
    QString text;
    std::function<void()> run;
};
void show(const QString &message, const Action &action, int duration = 4, int windowOffset = 260);
void hide();

} // namespace Toast
