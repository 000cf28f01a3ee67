/*
 * Places items from left to right in rows, starts a new row when the width runs out and centres
 * each row. arrange() does all the row breaking: its apply flag decides whether items are moved,
 * and its result is the height the rows need at that width, so measuring and placing cannot
 * disagree. Sizes come from the items' size hints each time, and nothing is cached between calls.
 */
#include "flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns the item objects. A widget behind an item belongs to its parent widget and
    // outlives this.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Null past the end is what stops loops such as clearLayout(). A taken item belongs to the
    // caller.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        const QSize size = item->sizeHint();
        width += size.width() + (width > 0 ? m_gap : 0);
        height = qMax(height, size.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The widest and the tallest single item set the minimum, because a row can shrink to one
    // item.
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.top();
    qsizetype first = 0;
    while (first < m_items.size()) {
        // Gather the items of one row, then centre that row.
        int rowWidth = m_items.at(first)->sizeHint().width();
        int rowHeight = m_items.at(first)->sizeHint().height();
        // The first item is taken without a width test, so one wider than the area gets its own
        // row and the loop still advances.
        qsizetype end = first + 1;
        for (; end < m_items.size(); ++end) {
            const QSize size = m_items.at(end)->sizeHint();
            // With an area of 100, a gap of 10 and widths 40, 40 and 30, the second item brings
            // the row to 90 and the third would need 130, so it wraps. The row then starts (100 -
            // 90) / 2 = 5 from the left.
            if (rowWidth + m_gap + size.width() > area.width())
                break;
            rowWidth += m_gap + size.width();
            rowHeight = qMax(rowHeight, size.height());
        }
        if (apply) {
            int x = area.left() + qMax(0, (area.width() - rowWidth) / 2);
            for (qsizetype i = first; i < end; ++i) {
                const QSize size = m_items.at(i)->sizeHint();
                m_items.at(i)->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
                x += size.width() + m_gap;
            }
        }
        y += rowHeight + m_gap;
        first = end;
    }
    // Each row added a gap below itself, so the last one is taken off: two rows of 20 with a gap
    // of 10 leave y 60 below the top, and 50 are used.
    const int used = m_items.isEmpty() ? 0 : y - m_gap - area.top();
    return used + contentsMargins().top() + contentsMargins().bottom();
}
