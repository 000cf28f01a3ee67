#pragma once

#include <QString>

// The one transient message of the console, also its waiting indicator: a grey box with a spinner
// above the text, centred over the window beside the side menu. Showing a toast replaces the one on
// screen; it removes itself after its duration unless hide() comes first.
namespace Toast {

struct Options
{
    // Whole seconds before the toast removes itself.
    int duration = 2;
    // Width of the strip at the window's left edge that the toast leaves out (the side menu).
    int windowOffset = 260;
};

// Without a host window nothing is shown, but the previous toast is still removed.
void show(const QString &message, const Options &options = {});
void hide();

} // namespace Toast
