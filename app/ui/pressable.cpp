#include "pressable.h"

#include "messages.h"
#include "palette.h"

#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocumentFragment>

namespace {
constexpr qreal busyOpacity = 0.5;

// What assistive technology reads of a pressable control: its role, a name even where only a
// picture or a row of labels shows, and whether it can be pressed now.
class PressableInterface : public QAccessibleWidget
{
public:
    explicit PressableInterface(Pressable *control) : QAccessibleWidget(control, control->accessibleRole()) {}

    QAccessible::Role role() const override { return control()->accessibleRole(); }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? control()->spokenName() : QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Switching taps off leaves the widget itself enabled, so the base state would not report
        // it.
        if (!control()->tapEnabled())
            state.disabled = true;
        state.busy = control()->isBusy();
        state.pressed = control()->isDown();
        // An empty optional means the control has no tick at all, which differs from an unticked
        // one holding false.
        if (const std::optional<bool> ticked = control()->accessibleTicked()) {
            state.checkable = true;
            state.checked = *ticked;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names{control()->accessibleTicked() ? toggleAction() : pressAction()};
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // Either name presses the control, whichever one was advertised. The click still passes
        // the check in the clicked handler, so a busy control does not run its action.
        if (name == pressAction() || name == toggleAction())
            control()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Pressable *control() const { return static_cast<Pressable *>(widget()); }
};

QAccessibleInterface *pressableInterface(const QString &, QObject *object)
{
    auto *control = qobject_cast<Pressable *>(object);
    // Returning null for other objects leaves them to the remaining accessibility factories.
    return control ? new PressableInterface(control) : nullptr;
}

// What the label shows: a plain label (every one holding a name) shows its text as it is.
QString plainText(const QLabel *label)
{
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    const bool html = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return html ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

} // namespace

Pressable::Pressable(std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    // The factory serves the whole process, so the static initialiser installs it once, with the
    // first control constructed.
    static const bool interfaceInstalled = [] {
        QAccessible::installFactory(pressableInterface);
        return true;
    }();
    Q_UNUSED(interfaceInstalled);
    // The keyboard reaches the control with Tab, but a click must not pull focus out of a text field.
    setFocusPolicy(Qt::TabFocus);
    // Content inside a row or clickable area draws in its own colours, not in button text colours.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    // The check is repeated here because click() reaches this signal without passing the mouse and
    // key handlers. The action is looked up at press time, so one set later with setAction() takes
    // effect.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (acceptsPress() && m_action)
            m_action();
    });
}

void Pressable::setTapEnabled(bool enabled)
{
    if (m_tapEnabled == enabled)
        return;
    m_tapEnabled = enabled;
    // The release of a press in progress will be swallowed from now on, so the pressed look has to
    // be cleared here.
    if (!enabled)
        setDown(false);
    update();
}

void Pressable::setAccessibleNameKey(const QString &key)
{
    if (m_nameKey == key)
        return;
    m_nameKey = key;
    // Assistive technology may hold on to the previous name, so it is told to ask again.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

QString Pressable::spokenName() const
{
    if (!accessibleName().isEmpty())
        return accessibleName();
    if (!m_nameKey.isEmpty())
        return Messages::tr(m_nameKey);
    if (!text().isEmpty())
        return text();
    if (!toolTip().isEmpty())
        return toolTip();
    // A row or tile of labels (or painted texts that carry a name) is called what it says; a
    // control nested inside speaks for itself.
    QStringList parts;
    for (const QWidget *child : findChildren<QWidget *>()) {
        const QWidget *owner = child->parentWidget();
        // Climbs to the nearest enclosing pressable, or to this control. The loop ends because
        // every child found descends from this one.
        while (owner != this && !qobject_cast<const Pressable *>(owner))
            owner = owner->parentWidget();
        const auto *label = qobject_cast<const QLabel *>(child);
        const QString text = (label ? plainText(label) : child->accessibleName()).simplified();
        // Visibility is judged relative to this control, so its name is complete even while the
        // control or its window is hidden.
        if (owner == this && !qobject_cast<const Pressable *>(child) && child->isVisibleTo(this) &&
            !text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral(", "));
}

void Pressable::paintFocusFrame(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::blue, 2));
    // Insetting by half the pen width and no less keeps the frame inside the widget: the 2 wide
    // blue line covers 0 to 2 from the edge, and the white line centred at 2.5 covers 2 to 3.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    painter.restore();
}

bool Pressable::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // Drawn after the control's own paintEvent, so every kind of control shows it the same way.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        paintFocusFrame(painter, rect());
    }
    return handled;
}

void Pressable::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool press =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
    // Accepting the key keeps it from travelling on to a parent, such as a dialog that would press
    // its default button.
    if (press && !acceptsPress()) {
        event->accept();
        return;
    }
    // Enter clicks at once on key down, and ignoring auto-repeat makes a held key count as one
    // press. Space goes to the base class, which clicks on release.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

Pressable::BusyHold::BusyHold(Pressable *control) : m_control(control)
{
    // Overlapping holds only raise the count; the look changes on the step from 0 to 1. With two
    // requests under way, the first answer brings the count from 2 to 1 and the control stays
    // busy.
    if (control && control->m_busy++ == 0)
        control->setBusy(true);
}

void Pressable::BusyHold::release()
{
    Pressable *control = m_control.data();
    // Forgetting the control first makes a second release, including the one from the destructor,
    // do nothing. The guarded pointer is also null once the control has been destroyed.
    m_control = nullptr;
    if (control && --control->m_busy == 0)
        control->setBusy(false);
}

std::shared_ptr<Pressable::BusyHold> Pressable::holdBusy()
{
    return std::make_shared<BusyHold>(this);
}

void Pressable::setBusy(bool busy)
{
    if (busy) {
        setDown(false);
        // Whether a cursor was set explicitly is kept apart from its shape, so that a control that
        // inherited its parent's cursor goes back to inheriting.
        m_hadCursor = testAttribute(Qt::WA_SetCursor);
        m_cursor = cursor();
        setCursor(Qt::BusyCursor);
        // Every kind of control dims the same way; one that carries an effect of its own keeps it.
        if (!graphicsEffect()) {
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setObjectName(QStringLiteral("busyDim"));
            dim->setOpacity(busyOpacity);
            setGraphicsEffect(dim);
        }
    } else {
        if (m_hadCursor)
            setCursor(m_cursor);
        else
            unsetCursor();
        // The object name tells the dimming effect from one the control brought along. Setting
        // null also deletes the effect.
        if (graphicsEffect() && graphicsEffect()->objectName() == u"busyDim")
            setGraphicsEffect(nullptr);
    }
    update();
    // Sent last, when the count and the look already agree with the new state.
    Q_EMIT busyChanged(busy);
}

void Pressable::mousePressEvent(QMouseEvent *event)
{
    // The base class never sees a refused press, so the control does not go down; accepting the
    // event stops it from reaching the parent.
    if (!acceptsPress()) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Pressable::mouseReleaseEvent(QMouseEvent *event)
{
    // Covers a control that became busy or was switched off while the pointer was held: the
    // release then completes no click.
    if (!acceptsPress()) {
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}
