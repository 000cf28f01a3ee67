/*
 * Filters a column of row widgets by the search text and lets the keyboard walk the visible ones.
 * After a change of data the order is clearRows(), addRow() for each row, then apply(), which sets
 * visibility, counts and the current row. The current row is remembered by object name, not by
 * pointer, so it survives a rebuild if its name stays the same. Event filters on the list and its
 * rows turn keys into moves and keep the focus frame in place.
 */
#include "rowsearch.h"

#include "basepage.h"
#include "ui/palette.h"
#include "ui/pressable.h"
#include "ui/searchfield.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>

RowSearch::RowSearch(BasePageWidget *page, QScrollArea *list, const QString &placeholderKey, bool spaceTaps)
    : ListSearch(page, list, placeholderKey), m_list(list), m_spaceTaps(spaceTaps)
{
    list->setFocusPolicy(Qt::StrongFocus);
    list->installEventFilter(this);
}

void RowSearch::clearRows()
{
    // Only the entries go, not the widgets. m_current stays, so that apply() can find the same row
    // among the new ones.
    m_rows.clear();
    if (m_focusFrame)
        m_focusFrame->hide();
}

void RowSearch::addRow(Pressable *row, const QStringList &texts)
{
    // Folding happens once here, so a changed query only has to be compared with stored texts.
    Row entry{row, {}};
    for (const QString &text : texts)
        entry.folded.append(TextMatch::fold(text));
    m_rows.append(entry);
    // Rows are laid out after they are added; the focus frame follows the current one.
    row->installEventFilter(this);
}

void RowSearch::apply()
{
    m_query = TextMatch::Query(m_field->text());
    // Rows shown one by one are laid out one by one; behind a hidden parent they are laid out once.
    QWidget *content = m_list->widget();
    // Remembered beforehand, so that content which was not visible is not shown by the end of this
    // method.
    const bool bulk = content && content->isVisible();
    if (bulk)
        content->hide();
    int shown = 0;
    for (const Row &row : std::as_const(m_rows)) {
        if (!row.widget)
            continue;
        bool match = m_query.isEmpty();
        for (const QString &text : row.folded)
            match = match || m_query.matches(text);
        row.widget->setVisible(match);
        shown += match ? 1 : 0;
    }
    if (bulk)
        content->show();
    m_field->setCounts(shown, int(m_rows.size()));
    // A current row the search hid gives way to the first one shown.
    if (!currentRow() || currentRow()->isHidden()) {
        // With no row shown the name becomes empty, which stands for no current row.
        const QList<Pressable *> rows = shownRows();
        m_current = rows.isEmpty() ? QString() : rows.first()->objectName();
    }
    placeFocusFrame();
}

QList<Pressable *> RowSearch::shownRows() const
{
    QList<Pressable *> rows;
    for (const Row &row : m_rows) {
        // isHidden() tells of the row's own flag, so rows still count as shown while a parent is
        // hidden; isVisible() would not do.
        if (row.widget && !row.widget->isHidden())
            rows.append(row.widget);
    }
    return rows;
}

Pressable *RowSearch::currentRow() const
{
    // The first match wins, so object names must be unique: a second row with the same name could
    // not become current.
    for (const Row &row : m_rows) {
        if (row.widget && row.widget->objectName() == m_current)
            return row.widget;
    }
    return nullptr;
}

void RowSearch::setCurrent(Pressable *row)
{
    m_current = row ? row->objectName() : QString();
    placeFocusFrame();
    if (row)
        m_list->ensureWidgetVisible(row, 0, 8);
}

void RowSearch::moveCurrent(int step)
{
    const QList<Pressable *> rows = shownRows();
    if (rows.isEmpty())
        return;
    // -1 when there is no current row or it is hidden; any step then selects the first shown row.
    const int at = int(rows.indexOf(currentRow()));
    if (at < 0) {
        setCurrent(rows.first());
        return;
    }
    // Up from the first row leads back to the search field, while Down stops at the end: with 5
    // rows, index 4 plus 1 is held at 4.
    if (at + step < 0) {
        m_field->setFocus(Qt::BacktabFocusReason);
        return;
    }
    setCurrent(rows.at(qBound(0, at + step, int(rows.size()) - 1)));
}

// A frame over the current row while the list has the keyboard; the rows keep their own looks.
void RowSearch::placeFocusFrame()
{
    Pressable *row = currentRow();
    if (!row || row->isHidden() || !m_list->hasFocus()) {
        if (m_focusFrame)
            m_focusFrame->hide();
        return;
    }
    // The frame must share the row's parent, since geometry() is relative to it; rows in a new
    // container need a new frame.
    if (!m_focusFrame || m_focusFrame->parentWidget() != row->parentWidget()) {
        delete m_focusFrame;
        m_focusFrame = new QFrame(row->parentWidget());
        m_focusFrame->setObjectName(QStringLiteral("rowFocus"));
        m_focusFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_focusFrame->setStyleSheet(
            QStringLiteral("QFrame#rowFocus { border: 2px solid %1; border-radius: 4px; }")
                .arg(Palette::blue.name()));
    }
    m_focusFrame->setGeometry(row->geometry());
    m_focusFrame->raise();
    m_focusFrame->show();
}

bool RowSearch::listKey(int key)
{
    switch (key) {
    case Qt::Key_Down:
        moveCurrent(1);
        return true;
    case Qt::Key_Up:
        moveCurrent(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Pressable *row = currentRow(); row && !row->isHidden())
            row->click();
        return true;
    case Qt::Key_Space:
        if (Pressable *row = currentRow(); m_spaceTaps && row && !row->isHidden())
            row->click();
        return true;
    case Qt::Key_Escape:
        return clearSearch();
    default:
        return false;
    }
}

bool RowSearch::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != m_list &&
        watched != m_page && watched->objectName() == m_current) {
        placeFocusFrame();
    } else if (watched == m_list) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (event->type() == QEvent::FocusIn && !currentRow())
                moveCurrent(0);
            placeFocusFrame();
        } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) {
            placeFocusFrame();
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Keys of the numeric pad carry their own modifier and are let in; combinations with
            // Ctrl, Shift or Alt go on to the base class.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
                return listKey(key->key());
        }
    }
    return ListSearch::eventFilter(watched, event);
}
