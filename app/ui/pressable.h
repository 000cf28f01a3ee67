#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

// The press behaviour the shared buttons and rows have in common: pointer down shows the pressed
// look (isDown()), moving off or releasing clears it, and a completed tap runs the action. A
// control whose taps are switched off still swallows the pointer, so nothing beneath reacts.
//
// A control whose press sends a request that changes something is busy while that request is on
// its way: it ignores presses and shows that it is busy (dimmed, busy cursor), so a double click
// sends one request. Wrap the request's callback; the control is busy from then until the answer
// arrives (or the request ends without one), and the answer, success or failure, frees it:
//
//     Manager::getURL(url, this, m_ok->busyUntil([this](const Envelope &rsp) { ... }));
//
// When a dialog comes between the press and the request, wrap the callback where the request is
// sent; the dialog itself keeps a second press out meanwhile.
//
// The keyboard reaches every such control with Tab (a click never moves the focus), Enter or Space
// presses it, and a focus frame shows where the keyboard is. Assistive technology sees a button (or
// what accessibleRole() says) named by spokenName().
class Pressable : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    explicit Pressable(std::function<void()> action, QWidget *parent = nullptr);

    bool tapEnabled() const { return m_tapEnabled; }
    void setTapEnabled(bool enabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // Names the control by a translation key, looked up each time assistive technology asks, so the
    // name follows a language switch that never redraws the control (an icon's name).
    void setAccessibleNameKey(const QString &key);
    // The accessible name if one was set, else the name key's text, the control's text, its tooltip,
    // or the texts of the labels it holds, in order.
    QString spokenName() const;
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Button; }
    // Set for a control that shows a tick: whether it is ticked.
    virtual std::optional<bool> accessibleTicked() const { return std::nullopt; }

    // The keyboard's frame, drawn over the control's own look; visible on light and coloured fills.
    static void paintFocusFrame(QPainter &painter, const QRectF &box);

    // One request on its way. Copies share it; release() or the last copy going frees the control.
    class BusyHold
    {
    public:
        explicit BusyHold(Pressable *control);
        ~BusyHold() { release(); }
        BusyHold(const BusyHold &) = delete;
        BusyHold &operator=(const BusyHold &) = delete;
        void release();

    private:
        QPointer<Pressable> m_control;
    };

    bool isBusy() const { return m_busy > 0; }
    // The control is busy until release() of the hold, or until its last copy goes.
    std::shared_ptr<BusyHold> holdBusy();

    // The control is busy from now on; the returned callback frees it and then runs done with the
    // answer. A request that ends without calling back (its receiver went away) frees it as well.
    template <typename Done> auto busyUntil(Done done)
    {
        return [hold = holdBusy(), done = std::move(done)](auto &&...answer) {
            hold->release();
            done(std::forward<decltype(answer)>(answer)...);
        };
    }

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setBusy(bool busy);
    bool acceptsPress() const { return m_tapEnabled && m_busy == 0; }

    std::function<void()> m_action;
    QString m_nameKey;
    bool m_tapEnabled = true;
    int m_busy = 0;
    bool m_hadCursor = false;
    QCursor m_cursor;
};
