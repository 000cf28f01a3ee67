/*
 * Covers the host window with a layer that keeps mouse and keyboard input from the pages beneath
 * while a dialog is open. open() remembers the focused widget, places the content and moves the
 * focus inside; finish() hides the layer, gives the focus back and schedules the deletion.
 * placeContent() is the one place that computes the content's geometry, and runs again on a
 * resize, a layout request and each step of the rise. Only a click on the barrier or Escape sends
 * dismissed().
 */
#include "modaloverlay.h"

#include "pressable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {
const QColor barrierColor{0, 0, 0, 138};
constexpr int riseMs = 200;
// Space kept free around a centred dialog when the window is small.
constexpr int insetX = 40;
constexpr int insetY = 24;
} // namespace

ModalOverlay::ModalOverlay(QWidget *host, QWidget *content, Placement placement, bool barrierDismissible)
    : QWidget(host), m_content(content), m_placement(placement), m_barrierDismissible(barrierDismissible)
{
    // Stops mouse events at the overlay; otherwise an unaccepted one would go on to the host.
    setAttribute(Qt::WA_NoMousePropagation);
    m_content->setParent(this);
    // The content is not in a layout of the overlay, so its layout requests are watched here to
    // place it again when its size needs change.
    m_content->installEventFilter(this);
    host->installEventFilter(this);
    setGeometry(host->rect());

    m_riseAnimation.setDuration(riseMs);
    m_riseAnimation.setStartValue(0.0);
    m_riseAnimation.setEndValue(1.0);
    m_riseAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_riseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rise = value.toReal();
        placeContent();
    });
}

void ModalOverlay::setContentWidth(int width)
{
    m_contentWidth = width;
    placeContent();
}

void ModalOverlay::open()
{
    // Must be read before the focus moves into the dialog below.
    m_previousFocus = QApplication::focusWidget();
    placeContent();
    show();
    raise();
    if (m_placement == Placement::Bottom) {
        m_rise = 0.0;
        m_riseAnimation.start();
    }
    // Keys go to the dialog from now on: its first field if it has one, else its default button,
    // else the overlay. A key meant for the page beneath cannot press a button here: buttons act
    // on a press, and a held key's repeats are ignored.
    for (QWidget *widget : findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(this) && widget->isEnabled() &&
            !qobject_cast<Pressable *>(widget)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (m_defaultButton && m_defaultButton->isVisibleTo(this) && m_defaultButton->isEnabled())
        m_defaultButton->setFocus(Qt::TabFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

bool ModalOverlay::finish()
{
    if (m_finished)
        return false;
    m_finished = true;
    m_riseAnimation.stop();
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    // finish() may be called from a handler of a button inside the overlay, so the deletion waits
    // for the event loop.
    deleteLater();
    return true;
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::placeContent()
{
    if (m_placement == Placement::Bottom) {
        const int w = width();
        const int h =
            m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        // In a window 600 high, a sheet of 300 has its top at 600 when m_rise is 0, at 450 when it
        // is 0.5 and at 300 when it is 1.
        m_content->setGeometry(0, height() - qRound(h * m_rise), w, h);
        return;
    }
    const int preferred = m_contentWidth > 0 ? m_contentWidth : m_content->sizeHint().width();
    // A preferred width of 600 in a window 500 wide becomes 500 - 80 = 420; qMax keeps a window
    // narrower than the insets from giving a negative width.
    const int w = qMax(0, qMin(preferred, width() - 2 * insetX));
    const int wanted =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    const int h = qMax(0, qMin(wanted, height() - 2 * insetY));
    m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void ModalOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), barrierColor);
}

bool ModalOverlay::onBarrier(const QPointF &pos) const
{
    return !m_content->geometry().contains(pos.toPoint());
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnBarrier = onBarrier(event->position());
    event->accept();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Press and release must both lie on the barrier, so marking text in a field and letting go
    // outside the dialog does not close it.
    const bool tapped = m_pressedOnBarrier && onBarrier(event->position());
    m_pressedOnBarrier = false;
    if (tapped && m_barrierDismissible && finish())
        Q_EMIT dismissed();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_barrierDismissible) {
        if (finish())
            Q_EMIT dismissed();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto *button = qobject_cast<QAbstractButton *>(m_defaultButton.data());
    if (enter && !event->isAutoRepeat() && button && button->isVisibleTo(this) && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    // Keys never reach the pages beneath.
    event->accept();
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Tab cycles within the dialog only.
    QList<QWidget *> chain;
    for (QWidget *widget : findChildren<QWidget *>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(this) && widget->isEnabled())
            chain.append(widget);
    }
    if (chain.isEmpty())
        return false;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    // Adding count - 1 steps back without going below 0: from 0 in a chain of 3, (0 + 2) % 3 is 2.
    // With the focus outside the chain, Tab starts at the first widget and Shift+Tab at the last.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
