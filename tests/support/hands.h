#pragma once

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// What a user's hands do, and the only way a GUI suite acts on the console. A click goes to the
// window at the control's place, so Qt's hit test, click focus, overlays and modal blocking all
// apply; keys and input-method text go to whatever holds the focus; a drag is a press, moves and a
// release through the window. Each step fails the test, with what stood in the way, when a user
// could not have done it.
namespace Hands {

namespace Detail {

inline QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QString part =
            p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName();
        path = path.isEmpty() ? part : part + u'/' + path;
        if (p->isWindow())
            break;
    }
    return path;
}

inline QByteArray message(const QString &text)
{
    return text.toUtf8();
}

// The window a point of the control lies in, and the point in that window.
struct Target
{
    QWindow *window = nullptr;
    QPoint pos;
};

// Why a press at pos (control coordinates) would not land on the control, or nothing when it would.
// "later" tells a control that is still on its way (not yet shown, or outside its window while it
// slides in) from one that something covers.
inline QString obstacle(QWidget *control, const QPoint &pos, bool *later)
{
    *later = true;
    if (!control)
        return QStringLiteral("the control is gone");
    if (!control->isVisible())
        return describe(control) + QStringLiteral(" is not shown");
    QWidget *top = control->window();
    const QPoint inTop = control->mapTo(top, pos);
    if (!top->windowHandle() || !top->rect().contains(inTop))
        return describe(control) + QStringLiteral(" lies outside its window");
    *later = false;
    // A popup takes every press while it is open, wherever it lands.
    QWidget *popup = QApplication::activePopupWidget();
    if (popup && popup != top)
        return describe(control) + QStringLiteral(" lies under the open popup ") + describe(popup);
    QWidget *hit = top->childAt(inTop);
    if (!hit)
        hit = top;
    if (hit != control && !control->isAncestorOf(hit)) {
        // Rows of one list over each other, or a row not yet inside its container, is a layout
        // still settling: worth waiting for, unlike a toast or a dialog over the control.
        *later = hit->isAncestorOf(control) || hit->parentWidget() == control->parentWidget();
        return describe(control) + QStringLiteral(" is covered by ") + describe(hit);
    }
    return QString();
}

// The scroll areas around the control, innermost first.
inline QList<QAbstractScrollArea *> scrollAreasAround(QWidget *control)
{
    QList<QAbstractScrollArea *> areas;
    for (QWidget *w = control ? control->parentWidget() : nullptr; w && !w->isWindow();
         w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w);
            area && area->viewport()->isAncestorOf(control))
            areas.append(area);
    }
    return areas;
}

void wheelAt(QWindow *window, const QPoint &pos, int notches);

// Turns the wheel over each scroll area around the control until pos of it is in sight, as a user
// scrolls to what they are about to click.
inline void bringIntoSight(QWidget *control, const QPoint &pos)
{
    for (QAbstractScrollArea *area : scrollAreasAround(control)) {
        QWidget *viewport = area->viewport();
        for (int turns = 0; turns < 400; ++turns) {
            const QPoint at = control->mapTo(viewport, pos);
            const QRect shown = viewport->rect();
            if (shown.contains(at))
                break;
            QScrollBar *bar = area->verticalScrollBar();
            if (at.y() >= shown.top() && at.y() <= shown.bottom())
                break; // beside the view, not above or below it: the wheel cannot help
            const int before = bar->value();
            QWidget *top = viewport->window();
            wheelAt(top->windowHandle(), viewport->mapTo(top, shown.center()), at.y() < shown.top() ? 1 : -1);
            if (bar->value() == before)
                break;
        }
    }
}

inline QPoint centreOf(const QWidget *control)
{
    return control ? control->rect().center() : QPoint();
}

// Waits for a control that is still appearing, then fails unless a press at pos lands on it; with
// no pos, at its middle as drawn once its layout has run, not at the size it began with.
inline bool reach(QWidget *control, std::optional<QPoint> given, Target &target)
{
    QPointer<QWidget> guarded = control;
    QString why;
    bool later = false;
    QPoint pos;
    (void)QTest::qWaitFor(
        [&] {
            // A user clicks what is drawn, and a frame is drawn only after the layouts that are
            // due: rows just added stand where their layout will put them, not where they began.
            for (int pass = 0; pass < 8; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            pos = given.value_or(centreOf(guarded));
            if (guarded && guarded->isVisible())
                bringIntoSight(guarded, pos);
            why = obstacle(guarded, pos, &later);
            return why.isEmpty() || !later;
        },
        5000);
    if (!why.isEmpty()) {
        QTest::qFail(message(why).constData(), __FILE__, __LINE__);
        return false;
    }
    QWidget *top = guarded->window();
    target = {top->windowHandle(), guarded->mapTo(top, pos)};
    return true;
}

// Through the window system's own queue: only a wheel turned there goes on to the parents of the
// widget under the pointer (a scroll area around a row of buttons), as a real one does.
inline void wheelAt(QWindow *window, const QPoint &pos, int notches)
{
    const QPointF local(pos);
    QWindowSystemInterface::handleWheelEvent(window, local, window->mapToGlobal(local), QPoint(),
                                             QPoint(0, 120 * notches), Qt::NoModifier);
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::sendPostedEvents();
}
// QTest takes a null point for "the window's centre"; a press at the corner moves it off by one.
inline QPoint notNull(QPoint pos)
{
    return pos.isNull() ? QPoint(1, 0) : pos;
}

inline QWindow *keyboardWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->windowHandle();
    if (QWindow *focus = QGuiApplication::focusWindow())
        return focus;
    if (QWidget *focus = QApplication::focusWidget())
        return focus->window()->windowHandle();
    return nullptr;
}

} // namespace Detail

// A left click at pos (control coordinates; its centre when not given).
inline void click(QWidget *control, std::optional<QPoint> pos = {}, Qt::KeyboardModifiers modifiers = {},
                  Qt::MouseButton button = Qt::LeftButton)
{
    Detail::Target target;
    if (!Detail::reach(control, pos, target))
        return;
    QTest::mouseClick(target.window, button, modifiers, Detail::notNull(target.pos));
    QCoreApplication::sendPostedEvents();
}

// A click at a place of a window, on whatever lies there: for what a click on a covered control
// does (nothing), where click() would refuse.
inline void clickAt(QWidget *window, QPoint pos)
{
    QVERIFY(window && window->isWindow() && window->windowHandle());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, Detail::notNull(pos));
    QCoreApplication::sendPostedEvents();
}

inline void doubleClick(QWidget *control, std::optional<QPoint> pos = {})
{
    Detail::Target target;
    if (!Detail::reach(control, pos, target))
        return;
    // Two clicks close in time and place, as Qt's own double-click rule sees them.
    QTest::mouseDClick(target.window, Qt::LeftButton, {}, Detail::notNull(target.pos));
    QCoreApplication::sendPostedEvents();
}

// The two halves of a click, for what a held button shows.
inline void press(QWidget *control, std::optional<QPoint> pos = {})
{
    Detail::Target target;
    if (!Detail::reach(control, pos, target))
        return;
    QTest::mousePress(target.window, Qt::LeftButton, {}, Detail::notNull(target.pos));
    QCoreApplication::sendPostedEvents();
}

// Lets go where the pointer is, over whatever lies there now.
inline void release(QWidget *control, std::optional<QPoint> pos = {})
{
    QVERIFY(control);
    QWidget *top = control->window();
    QVERIFY(top->windowHandle());
    const QPoint at = control->mapTo(top, pos.value_or(Detail::centreOf(control)));
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, Detail::notNull(at));
    QCoreApplication::sendPostedEvents();
}

// Waits until the control stands still on the screen: a sheet that is still rising, or rows whose
// layout is due, are not where a user aims or starts a drag.
inline void waitUntilStill(QWidget *control)
{
    QPointer<QWidget> guarded = control;
    QRect last;
    int still = 0;
    (void)QTest::qWaitFor(
        [&] {
            for (int pass = 0; pass < 8; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (!guarded)
                return true;
            const QRect now(guarded->mapToGlobal(QPoint(0, 0)), guarded->size());
            still = guarded->isVisible() && now == last ? still + 1 : 0;
            last = now;
            return still >= 3;
        },
        5000);
}

// Holds the button down at pos, moves in steps to to, and lets go there. Both points are in the
// control's coordinates; the pointer may leave it on the way. The pointer travels on the screen,
// so a window that moves under it (a title bar dragged) sees it where it really is.
inline void drag(QWidget *control, QPoint from, QPoint to, int steps = 8)
{
    waitUntilStill(control);
    Detail::Target target;
    if (!Detail::reach(control, from, target))
        return;
    QPointer<QWindow> window = target.window;
    const QPoint start = window->mapToGlobal(target.pos);
    const QPoint end = start + (to - from);
    QTest::mousePress(window, Qt::LeftButton, {}, Detail::notNull(target.pos));
    for (int i = 1; i <= steps && window; ++i)
        QTest::mouseMove(window, Detail::notNull(window->mapFromGlobal(start + (end - start) * i / steps)));
    if (window)
        QTest::mouseRelease(window, Qt::LeftButton, {}, Detail::notNull(window->mapFromGlobal(end)));
    QCoreApplication::sendPostedEvents();
}

// Points at pos without pressing, as hovering does (tooltips, hover looks).
inline void hover(QWidget *control, std::optional<QPoint> pos = {})
{
    Detail::Target target;
    if (!Detail::reach(control, pos, target))
        return;
    QTest::mouseMove(target.window, Detail::notNull(target.pos));
    QCoreApplication::sendPostedEvents();
}

// Turns the wheel over pos by the given notches (positive scrolls up, as a wheel turned away).
inline void wheel(QWidget *control, int notches, std::optional<QPoint> pos = {})
{
    Detail::Target target;
    if (!Detail::reach(control, pos, target))
        return;
    Detail::wheelAt(target.window, target.pos, notches);
}

// A key press and release, to whatever holds the keyboard.
inline void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    QWindow *window = Detail::keyboardWindow();
    QVERIFY2(window, "no window has the keyboard");
    QTest::keyClick(window, k, modifiers);
    QCoreApplication::sendPostedEvents();
}

inline void key(const QKeySequence &sequence)
{
    QWindow *window = Detail::keyboardWindow();
    QVERIFY2(window, "no window has the keyboard");
    QTest::keySequence(window, sequence);
    QCoreApplication::sendPostedEvents();
}

// Text as a user enters it: ASCII through the keyboard, everything else committed by an input
// method to the object that holds the focus (and only if it takes input-method text).
inline void type(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7F) {
            QWindow *window = Detail::keyboardWindow();
            QVERIFY2(window, "no window has the keyboard");
            QTest::keyClick(window, char(c));
        } else if (c == u'\n') {
            key(Qt::Key_Return);
        } else {
            QObject *focus = QGuiApplication::focusObject();
            QVERIFY2(focus, "nothing has the keyboard");
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QCoreApplication::sendEvent(focus, &query);
            QVERIFY2(query.value(Qt::ImEnabled).toBool(),
                     Detail::message(QStringLiteral("an input method cannot write into ") +
                                     Detail::describe(qobject_cast<QWidget *>(focus)))
                         .constData());
            QInputMethodEvent event;
            event.setCommitString(QString::fromUcs4(&c, 1));
            QCoreApplication::sendEvent(focus, &event);
        }
    }
    QCoreApplication::sendPostedEvents();
}

// Text an input method commits at once, as an emoji panel commits a whole sequence ("❤️").
inline void commit(const QString &text)
{
    QObject *focus = QGuiApplication::focusObject();
    QVERIFY2(focus, "nothing has the keyboard");
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(focus, &event);
    QCoreApplication::sendPostedEvents();
}

// The widget that holds the keyboard, if any.
inline QWidget *focused()
{
    return QApplication::focusWidget();
}

// Clicks into a field and checks that the keyboard went there, as a user sees the cursor blink.
inline void clickInto(QWidget *field)
{
    click(field);
    if (QTest::currentTestFailed())
        return;
    QWidget *now = QApplication::focusWidget();
    QVERIFY2(now && (now == field || field->isAncestorOf(now)),
             Detail::message(QStringLiteral("a click into ") + Detail::describe(field) +
                             QStringLiteral(" left the keyboard on ") + Detail::describe(now))
                 .constData());
}

// Clicks into a field and types: the text goes after what it holds.
inline void typeInto(QWidget *field, const QString &text)
{
    clickInto(field);
    if (!QTest::currentTestFailed())
        type(text);
}

// Clicks into a field, selects all of it from the keyboard and types over it.
inline void retypeInto(QWidget *field, const QString &text)
{
    clickInto(field);
    if (QTest::currentTestFailed())
        return;
    key(QKeySequence::SelectAll);
    key(Qt::Key_Delete);
    type(text);
}

// Turns the wheel over a view until the row is in sight.
inline void scrollToRow(QAbstractItemView *view, const QModelIndex &index)
{
    QVERIFY(view);
    QVERIFY2(index.isValid(), "no such row is listed");
    const QPersistentModelIndex row(index);
    // The view scrolls under the wheel, so the row's place is read again after each turn.
    for (int turns = 0; turns < 400; ++turns) {
        const QRect rect = view->visualRect(row);
        const QRect shown = view->viewport()->rect();
        if (shown.contains(rect.center()))
            return;
        const int before = view->verticalScrollBar()->value();
        wheel(view->viewport(), rect.center().y() < shown.top() ? 1 : -1);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(view->verticalScrollBar()->value() != before, "the row cannot be scrolled into sight");
    }
}

// Clicks a row of a view where it is drawn, scrolled into sight first.
inline void clickRow(QAbstractItemView *view, const QModelIndex &index, Qt::KeyboardModifiers modifiers = {})
{
    const QPersistentModelIndex row(index);
    scrollToRow(view, index);
    if (!QTest::currentTestFailed())
        click(view->viewport(), view->visualRect(row).center(), modifiers);
}

} // namespace Hands
