/*
 * Builds a panel with the search field above the list, passes each text change on to the
 * subclass's apply(), and keeps the placeholder as a key so that retranslate() can look it up
 * again.
 */
#include "listsearch.h"

#include "basepage.h"
#include "messages.h"
#include "ui/searchfield.h"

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
    connect(m_field, &SearchField::searchChanged, this, [this] { apply(); });
    m_keys = new SearchKeys(page, m_field);
    retranslate();
}

void ListSearch::retranslate()
{
    m_field->setPlaceholderText(Messages::tr(m_placeholderKey));
}

void ListSearch::addAboveList(QWidget *widget)
{
    // Item 0 is the field's row and item 1 the list, so the widget lands between them; a second
    // one would land above the first.
    static_cast<QVBoxLayout *>(m_panel->layout())->insertWidget(1, widget);
}
