#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// The console's keys, in one table: what each does, its keys and its translated name. The overview,
// the tooltips and the bindings all read from here.
namespace Shortcuts {

enum class Id
{
    Back,
    Refresh,
    Find,
    OpenMap,
    PreviousTalk,
    NextTalk,
    PlayPause,
    Acknowledge,
    Overview,
};

struct Entry
{
    Id id;
    const char *nameKey;
    QList<QKeySequence> keys;
};

const QList<Entry> &table();
const Entry &entry(Id id);
QString name(Id id);
// Every key of the action as the platform writes it, the first one first: "F5, Ctrl+R".
QString keyText(Id id);
// A control's tooltip: its label and its first key, "Back (Alt+Left)".
QString tip(const QString &label, Id id);
QString tip(const QString &label, const QKeySequence &key);

// Ctrl+1 for the side menu's first destination and so on; nothing past the ninth.
QKeySequence menuKey(int index);
inline constexpr int menuKeyCount = 9;

// The action's keys on the owner: they act while the owner is visible and enabled in the active
// window and no dialog covers it. A key that types (a character, space) never fires while a text
// field has the keyboard, and space never while a button has it: the field or button takes it.
void bind(Id id, QWidget *owner, std::function<void()> action);
void bind(const QKeySequence &key, QWidget *owner, std::function<void()> action);

} // namespace Shortcuts
