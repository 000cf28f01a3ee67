#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class WindowButtons;

// The caption of the frameless window: dragging it moves the window, a double click maximises or
// restores it, and the window buttons sit at its right end. The window frame's title bar and the
// shared application bar are both made of it, each with its own content.
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(int height, const QColor &background, QWidget *parent = nullptr);

    // Content goes left of the window buttons and takes the width they leave.
    QHBoxLayout *content() const { return m_content; }
    WindowButtons *windowButtons() const { return m_buttons; }

    static void toggleMaximized(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QColor m_background;
    QHBoxLayout *m_content;
    WindowButtons *m_buttons;
    // Where the left button went down on the bar, until the pointer has travelled far enough to make
    // it a move. A window manager that is handed the move takes the pointer, so handing it over at
    // the press would swallow the second click of a double click.
    std::optional<QPointF> m_pressedAt;
    // Set while moving by hand, where the window system cannot move the window itself.
    std::optional<QPoint> m_dragOffset;
};
