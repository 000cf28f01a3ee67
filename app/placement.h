#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QScreen;
class QWidget;

// Where a window was left: its screen by name, its normal geometry, and whether it was maximised
// or full screen. Kept in the settings store as one short text per window.
struct Placement
{
    enum class State
    {
        Normal,
        Maximized,
        FullScreen
    };

    QString screen;
    QRect geometry; // the normal geometry, also for a maximised window
    State state = State::Normal;

    static Placement of(const QWidget *window);
    QString toText() const;
    // Nothing for a text that is not a placement.
    static std::optional<Placement> fromText(const QString &text);

    // The screen it names, when that screen is there and the geometry fits its available area;
    // else nothing, and the window goes where it would at a first start.
    QScreen *usableScreen() const;
    // Puts the window there and shows it in its state; false, and nothing done, when not usable.
    bool applyTo(QWidget *window) const;

    // The settings store under key: read once, written on request.
    static std::optional<Placement> load(const QString &key);
    static void save(const QString &key, const QWidget *window);

    // A screen unplugged: every window of the console that it held moves to a remaining screen.
    static void keepWindowsOnScreens();
    // Centred on the screen at the size, no larger than its available area.
    static void centre(QWidget *window, QScreen *screen, const QSize &size);
};
