/*
 * Ties the base class's search field to a filter model and the view that shows it. A text change
 * runs apply(), which filters first and counts after, then looks for a current row. Key presses
 * reach listKey() before the view: true means the key is used up, false lets the view handle it.
 */
#include "viewsearch.h"

#include "textfiltermodel.h"
#include "ui/searchfield.h"

#include <QAbstractItemView>
#include <QKeyEvent>

ViewSearch::ViewSearch(BasePageWidget *page, QAbstractItemView *view, TextFilterModel *filter,
                       const QString &placeholderKey, bool spaceTaps)
    : ListSearch(page, view, placeholderKey), m_view(view), m_filter(filter), m_spaceTaps(spaceTaps)
{
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
}

void ViewSearch::apply()
{
    m_filter->setSearch(m_field->text());
    m_field->setCounts(m_filter->shownCount(), m_filter->totalCount());
    // A current row the search took away gives way to the first one shown.
    if (!m_view->currentIndex().isValid() && m_filter->rowCount() > 0)
        m_view->setCurrentIndex(m_filter->index(0, 0));
}

bool ViewSearch::listKey(int key)
{
    const QModelIndex current = m_view->currentIndex();
    switch (key) {
    case Qt::Key_Up:
        if (current.isValid() && current.row() > 0)
            return false;
        m_field->setFocus(Qt::BacktabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            Q_EMIT pressed(current);
        return true;
    case Qt::Key_Space:
        if (m_spaceTaps && current.isValid())
            Q_EMIT pressed(current);
        // Used up even when nothing is pressed, so a plain Space does not reach the view.
        return true;
    case Qt::Key_Escape:
        return clearSearch();
    default:
        return false;
    }
}

bool ViewSearch::eventFilter(QObject *watched, QEvent *event)
{
    // Rows may have arrived since the last apply(), so focus finds a current row too; the event
    // still goes on to the view.
    if (watched == m_view && event->type() == QEvent::FocusIn && !m_view->currentIndex().isValid() &&
        m_filter->rowCount() > 0) {
        m_view->setCurrentIndex(m_filter->index(0, 0));
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, so it is let in; keys with Ctrl, Shift or Alt
        // go to the view.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            return listKey(key->key());
    }
    return QObject::eventFilter(watched, event);
}
