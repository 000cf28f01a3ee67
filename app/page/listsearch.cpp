/*
 * Builds the panel that stacks a search field over a page's list, and handles the page's search
 * keys. Each text change reaches the subclass through apply(), while SearchKeys works from outside
 * the page, by an event filter and a shortcut, so the page needs no key code of its own.
 */
#include "listsearch.h"

#include "basepage.h"
#include "messages.h"
#include "ui/searchfield.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

ListSearch::ListSearch(BasePageWidget *page, QWidget *list, const QString &placeholderKey)
    : QObject(page), m_placeholderKey(placeholderKey)
{
    m_panel = new QWidget(page);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_field = new SearchField(m_panel);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(12, 12, 12, 0);
    fieldRow->addWidget(m_field);
    column->addLayout(fieldRow);
    column->addWidget(list, 1);
    m_field->setListWidget(list);
    // apply() is pure virtual in this class, so it must not run while this constructor does; the
    // connection leaves it to later text changes, when the subclass exists.
    connect(m_field, &SearchField::searchChanged, this, [this] { apply(); });
    m_keys = new SearchKeys(page, m_field);
    retranslate();
}

void ListSearch::retranslate()
{
    m_field->setPlaceholderText(Messages::tr(m_placeholderKey));
}

// Index 0 is the field's row, so index 1 is directly below it; a second call puts its widget above
// the first one's.
void ListSearch::addAboveList(QWidget *widget)
{
    static_cast<QVBoxLayout *>(m_panel->layout())->insertWidget(1, widget);
}

SearchKeys::SearchKeys(BasePageWidget *page, SearchField *field)
    : QObject(field), m_page(page), m_field(field)
{
    page->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, page);
    connect(find, &QShortcut::activated, this, [this] {
        // Not while the frame shows "Loading...", "Empty" or "Failed" instead of the list.
        if (!m_field->isVisible())
            return;
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->lineEdit()->selectAll();
    });
}

bool SearchKeys::clearSearch()
{
    if (m_field->text().isEmpty())
        return false;
    m_field->clear();
    return true;
}

bool SearchKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::KeyPress) {
        // Escape that nothing closer took: the search first, then the page. Queued, since going
        // back may delete the page whose event this is.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            if (!clearSearch())
                QMetaObject::invokeMethod(m_page, &BasePageWidget::goBack, Qt::QueuedConnection);
            // Taken in both cases, so one press either clears the search or goes back, not both.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
