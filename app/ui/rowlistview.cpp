/*
 * Gives delegate-painted lists their common view settings and a focus frame, and lets a row be
 * chosen by click or key, both routes ending in the chosen signal with the row number.
 */
#include "rowlistview.h"

#include "palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

RowListView::RowListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

void RowListView::paintFocus(QPainter &painter, const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::blue, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-wide pen straddles its path, so an inset of 1 keeps the whole stroke inside the row's
    // rect.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 4, 4);
    painter.restore();
}

ChoosableRowListView::ChoosableRowListView(QWidget *parent) : RowListView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT chosen(index.row()); });
}

void ChoosableRowListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (choose && currentIndex().isValid()) {
        // Repeats are swallowed here as well, so a held key neither chooses again nor reaches the
        // base class.
        if (!event->isAutoRepeat())
            Q_EMIT chosen(currentIndex().row());
        return;
    }
    RowListView::keyPressEvent(event);
}
