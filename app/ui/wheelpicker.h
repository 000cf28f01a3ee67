#pragma once

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A wheel-like list whose selected item rests in the centre band. It turns with the mouse wheel,
// by dragging, by clicking an item and with the arrow keys, and always comes to rest on a whole
// item. The selected item is the one a turn comes to rest on from the moment it starts (the one
// under the centre while dragged), so a choice read at once is the one the user made.
class WheelPicker : public QWidget
{
    Q_OBJECT

public:
    WheelPicker(const QStringList &items, int itemHeight, int fontSize, QWidget *parent = nullptr);

    int currentIndex() const { return m_selected; }
    QString currentText() const { return m_items.value(m_selected); }
    // Turns to the item at once.
    void setCurrentIndex(int index);

    // A white sheet of the given height rising from the bottom of the host window, holding a wheel
    // called `name` of 46-high items at text size 18 that starts at `start`. onSelected hears every newly
    // selected item as the user turns it; onClosed runs when a click outside or Escape closes
    // the sheet. Both only while the receiver lives; the sheet goes with the receiver.
    static void showSheet(QObject *receiver, const QString &name, const QStringList &items, int start,
                          int sheetHeight, std::function<void(int)> onSelected,
                          std::function<void()> onClosed);

Q_SIGNALS:
    void selectedItemChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal maxOffset() const;
    int indexAt(qreal offset) const;
    void setOffset(qreal offset);
    void select(int index);
    void turnTo(int index);

    QStringList m_items;
    int m_itemHeight;
    int m_fontSize;
    // How far the list has turned, in pixels: item i is centred at i * itemHeight.
    qreal m_offset = 0;
    int m_selected = 0;
    QVariantAnimation m_turn;
    bool m_dragging = false;
    qreal m_pressY = 0;
    qreal m_pressOffset = 0;
    // Wheel turns smaller than a notch, kept until they add up to one.
    int m_wheelRest = 0;
};
