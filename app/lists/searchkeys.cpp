#include "searchkeys.h"

#include "basepage.h"
#include "ui/searchfield.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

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
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
