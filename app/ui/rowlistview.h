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
