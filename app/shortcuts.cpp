#include "shortcuts.h"

#include "messages.h"
#include "ui/modaloverlay.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>

namespace Shortcuts {

namespace {

// Lets a focused text field or button keep the keys it acts on: Qt asks the focus widget before any
// shortcut, and only the widgets that type say yes on their own.
class KeepTypedKeys : public QObject
{
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<KeepTypedKeys> installed;
        if (installed || !qApp)
            return;
        installed = new KeepTypedKeys(qApp);
        qApp->installEventFilter(installed);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the focus widget's own event; other objects (a web view's insides) are not looked at.
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        QWidget *widget = QApplication::focusWidget();
        if (!widget || watched != widget)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers chord = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (chord != Qt::NoModifier)
            return false;
        const QString text = key->text();
        const bool types = !text.isEmpty() && text.at(0).isPrint();
        if ((types && takesText(widget)) ||
            (key->key() == Qt::Key_Space && qobject_cast<QAbstractButton *>(widget)))
            event->accept();
        return false;
    }

private:
    static bool takesText(const QWidget *widget)
    {
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            return !line->isReadOnly();
        if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
            return !edit->isReadOnly();
        if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            return !plain->isReadOnly();
        if (qobject_cast<const QAbstractSpinBox *>(widget))
            return true;
        return widget->testAttribute(Qt::WA_InputMethodEnabled);
    }
};

// An open dialog has the window: the page's keys behind it stay still.
bool underDialog(const QWidget *owner)
{
    for (const ModalOverlay *overlay : owner->window()->findChildren<ModalOverlay *>()) {
        if (overlay->isVisible() && !overlay->isAncestorOf(owner))
            return true;
    }
    return false;
}

// The platform's keys for a standard action, less plain Backspace: it deletes in a field, and
// anywhere else a slip of the finger would leave the page.
QList<QKeySequence> standard(QKeySequence::StandardKey key)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    keys.removeIf([](const QKeySequence &k) { return k == QKeySequence(Qt::Key_Backspace); });
    return keys;
}

} // namespace

const QList<Entry> &table()
{
    static const QList<Entry> entries{
        {Id::Back, "back", standard(QKeySequence::Back)},
        {Id::Refresh, "refresh_now", standard(QKeySequence::Refresh)},
        {Id::Find, "find_key", standard(QKeySequence::Find)},
        {Id::OpenMap, "open_map_window", {QKeySequence(Qt::CTRL | Qt::Key_M)}},
        {Id::PreviousTalk,
         "previous_talk",
         {QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)}},
        {Id::NextTalk,
         "next_talk",
         {QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)}},
        {Id::PlayPause,
         "play_pause",
         {QKeySequence(Qt::CTRL | Qt::Key_Space), QKeySequence(Qt::Key_Space),
          QKeySequence(Qt::Key_MediaPlay)}},
        {Id::Acknowledge, "acknowledge_alert", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)}},
        {Id::Overview, "shortcuts",
         standard(QKeySequence::HelpContents) + QList<QKeySequence>{QKeySequence(Qt::Key_Question)}},
    };
    return entries;
}

const Entry &entry(Id id)
{
    for (const Entry &e : table()) {
        if (e.id == id)
            return e;
    }
    Q_UNREACHABLE();
}

QString name(Id id)
{
    return Messages::tr(QString::fromLatin1(entry(id).nameKey));
}

QString keyText(Id id)
{
    QStringList texts;
    for (const QKeySequence &key : entry(id).keys)
        texts.append(key.toString(QKeySequence::NativeText));
    return texts.join(QStringLiteral(", "));
}

QString tip(const QString &label, const QKeySequence &key)
{
    if (key.isEmpty())
        return label;
    return QStringLiteral("%1 (%2)").arg(label, key.toString(QKeySequence::NativeText));
}

QString tip(const QString &label, Id id)
{
    return tip(label, entry(id).keys.value(0));
}

QKeySequence menuKey(int index)
{
    if (index < 0 || index >= menuKeyCount)
        return {};
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index));
}

void bind(const QKeySequence &key, QWidget *owner, std::function<void()> action)
{
    KeepTypedKeys::install();
    auto *shortcut = new QShortcut(key, owner);
    shortcut->setContext(Qt::WindowShortcut);
    // Queued: the action may close the page whose shortcut this is.
    QObject::connect(shortcut, &QShortcut::activated, owner, [owner, action] {
        if (underDialog(owner))
            return;
        QMetaObject::invokeMethod(owner, action, Qt::QueuedConnection);
    });
}

void bind(Id id, QWidget *owner, std::function<void()> action)
{
    for (const QKeySequence &key : entry(id).keys)
        bind(key, owner, action);
}

} // namespace Shortcuts
