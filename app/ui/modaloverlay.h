#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// A window-modal layer over the whole host window: a dimmed barrier that takes every pointer event,
// with the dialog's content centred on it or rising from its bottom edge. Nothing runs a nested
// event loop; the dialog code hears about the outcome through finish() and dismissed().
class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    enum class Placement
    {
        Centre,
        Bottom
    };

    // Takes ownership of the content; the overlay itself is owned by the host.
    ModalOverlay(QWidget *host, QWidget *content, Placement placement, bool barrierDismissible);

    // Preferred content width for the centred placement; narrower windows shrink it.
    void setContentWidth(int width);
    QWidget *content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }

    // The button Return presses wherever the keyboard is in the dialog (a field or a button that
    // takes Return itself aside); without a field it holds the keyboard from the start, so the
    // user sees which one it is.
    void setDefaultButton(QWidget *button) { m_defaultButton = button; }

    void open();
    // Hides the overlay at once and deletes it later. False when it had already finished, so a
    // result is delivered only once.
    bool finish();

Q_SIGNALS:
    // A click on the barrier or Escape closed a dismissible overlay.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeContent();
    bool onBarrier(const QPointF &pos) const;

    QWidget *m_content;
    Placement m_placement;
    bool m_barrierDismissible;
    int m_contentWidth = 0;
    bool m_finished = false;
    bool m_pressedOnBarrier = false;
    qreal m_rise = 1.0;
    QVariantAnimation m_riseAnimation;
    QPointer<QWidget> m_previousFocus;
    QPointer<QWidget> m_defaultButton;
};
