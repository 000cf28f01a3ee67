#pragma once

#include <QListView>

class QPainter;
class QStyleOptionViewItem;

// A list of painted rows on the page's background: no frame, no selection, scrolled by pixel, and
// a margin that stays put while the rows scroll.
class RowListView : public QListView
{
    Q_OBJECT

public:
    explicit RowListView(QWidget *parent = nullptr);

    void setMargins(const QMargins &margins) { setViewportMargins(margins); }

    // The keyboard's current row, framed while the list has the keyboard.
    static void paintFocus(QPainter &painter, const QStyleOptionViewItem &option);
};

// Rows that are chosen, each as a button would be: with a click, or Enter or Space on the
// keyboard's row (once per press, not again while the key is held).
class ChoosableRowListView : public RowListView
{
    Q_OBJECT

public:
    explicit ChoosableRowListView(QWidget *parent = nullptr);

Q_SIGNALS:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
