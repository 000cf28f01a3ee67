/*
 * Records a window's screen, rectangle and state as JSON text under a config key, puts a window
 * back from such a record, and recentres windows left on no screen. Saving goes through of and
 * toText, loading through fromText, which refuses incomplete or odd text. applyTo then acts only
 * if the named screen is present and still holds the whole rectangle; otherwise it returns false
 * and the caller must place the window some other way.
 */
#include "placement.h"

#include "common.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// These names are what gets stored, and fromText compares against them, so changing one makes
// records saved earlier unreadable.
QString stateName(Placement::State state)
{
    switch (state) {
    case Placement::State::Maximized:
        return QStringLiteral("maximized");
    case Placement::State::FullScreen:
        return QStringLiteral("fullscreen");
    case Placement::State::Normal:
        break;
    }
    return QStringLiteral("normal");
}

// A window whose middle lies on no screen cannot be reached by the pointer.
bool onSomeScreen(const QWidget *window)
{
    const QPoint middle = window->frameGeometry().center();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(middle))
            return true;
    }
    return false;
}

} // namespace

Placement Placement::of(const QWidget *window)
{
    Placement p;
    p.screen = window->screen() ? window->screen()->name() : QString();
    // For a maximized or full screen window this keeps the rectangle it returns to, not the one
    // that fills the screen.
    p.geometry = window->normalGeometry().isValid() && (window->isMaximized() || window->isFullScreen())
                     ? window->normalGeometry()
                     : window->geometry();
    // Full screen is tested first, so a window that reports both states is recorded as full
    // screen.
    p.state = window->isFullScreen()  ? State::FullScreen
              : window->isMaximized() ? State::Maximized
                                      : State::Normal;
    return p;
}

QString Placement::toText() const
{
    const QJsonObject object{{QStringLiteral("screen"), screen},
                             {QStringLiteral("x"), geometry.x()},
                             {QStringLiteral("y"), geometry.y()},
                             {QStringLiteral("width"), geometry.width()},
                             {QStringLiteral("height"), geometry.height()},
                             {QStringLiteral("state"), stateName(state)}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<Placement> Placement::fromText(const QString &text)
{
    // Text that is not a JSON object gives an empty object here, which the checks below refuse.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto whole = [&o](const char *key) -> std::optional<int> {
        const QJsonValue v = o.value(QLatin1String(key));
        // toInt gives 0 for a number that is not a whole int, so 10.5 compares unequal and is
        // refused, while 10.0 passes.
        if (!v.isDouble() || v.toDouble() != double(v.toInt()))
            return std::nullopt;
        return v.toInt();
    };
    const auto x = whole("x"), y = whole("y"), w = whole("width"), h = whole("height");
    // x and y may be negative, as on a screen left of the primary one; width and height must be
    // above zero.
    if (!o.value(QStringLiteral("screen")).isString() || !x || !y || !w || !h || *w <= 0 || *h <= 0)
        return std::nullopt;
    Placement p;
    p.screen = o.value(QStringLiteral("screen")).toString();
    p.geometry = QRect(*x, *y, *w, *h);
    const QString state = o.value(QStringLiteral("state")).toString();
    if (state == stateName(State::Maximized))
        p.state = State::Maximized;
    else if (state == stateName(State::FullScreen))
        p.state = State::FullScreen;
    else if (state != stateName(State::Normal))
        return std::nullopt;
    return p;
}

// The first screen with the stored name decides. With an available area of 1920 x 1040 at 0, 0, a
// window 400 wide at x 1800 would reach 2200, so the result is null even though the screen is
// there.
QScreen *Placement::usableScreen() const
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() != screen)
            continue;
        QRect area = s->availableGeometry();
        if (area.isEmpty())
            area = s->geometry();
        return area.contains(geometry) ? s : nullptr;
    }
    return nullptr;
}

bool Placement::applyTo(QWidget *window) const
{
    QScreen *s = usableScreen();
    if (!s)
        return false;
    // Back to normal before the geometry is set, so that the stored rectangle becomes the one the
    // window returns to after the maximized or full screen state applied below.
    if (window->isFullScreen() || window->isMaximized() || window->isMinimized())
        window->showNormal();
    window->setScreen(s);
    window->setGeometry(geometry);
    switch (state) {
    case State::Maximized:
        window->showMaximized();
        break;
    case State::FullScreen:
        window->showFullScreen();
        break;
    case State::Normal:
        window->show();
        break;
    }
    return true;
}

// Gives nullopt both when nothing is stored under the key and when the stored text is refused.
std::optional<Placement> Placement::load(const QString &key)
{
    const std::optional<QString> text = Common::getConfig(key);
    return text ? fromText(*text) : std::nullopt;
}

void Placement::save(const QString &key, const QWidget *window)
{
    Common::setConfig(key, of(window).toText());
}

// Shrinks the size to the available area if needed, then centres it: 800 x 600 in 1920 x 1040 at
// 0, 0 lands at 560, 220. Without a screen the window stays as it is.
void Placement::centre(QWidget *window, QScreen *screen, const QSize &size)
{
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    if (area.isEmpty())
        area = screen->geometry();
    const QSize fitted = size.boundedTo(area.size());
    window->setGeometry(QRect(area.left() + (area.width() - fitted.width()) / 2,
                              area.top() + (area.height() - fitted.height()) / 2, fitted.width(),
                              fitted.height()));
}

// Call once, after the application object exists; each call adds another connection.
void Placement::keepWindowsOnScreens()
{
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, [](QScreen *) {
        // Once the screen is gone from the list; its windows have been handed to another by then.
        QTimer::singleShot(0, qApp, [] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (!window->isVisible() || onSomeScreen(window))
                    continue;
                // Both states are read before showNormal clears them, so that they can be restored
                // after the move.
                const bool full = window->isFullScreen(), maximized = window->isMaximized();
                if (full || maximized)
                    window->showNormal();
                centre(window, QGuiApplication::primaryScreen(), window->size());
                if (full)
                    window->showFullScreen();
                else if (maximized)
                    window->showMaximized();
            }
        });
    });
}
