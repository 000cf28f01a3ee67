#pragma once

#include "searchkeys.h"

#include <QObject>
#include <QString>

class BasePageWidget;
class QWidget;
class SearchField;

// The search field above a list and the page keys around it. Subclasses filter the list and walk
// its rows.
class ListSearch : public QObject
{
    Q_OBJECT
public:
    // The search field above the list: the page's body.
    QWidget *panel() const { return m_panel; }
    SearchField *field() const { return m_field; }
    void retranslate();
    // A control between the field and the list, such as "Select All".
    void addAboveList(QWidget *widget);

protected:
    ListSearch(BasePageWidget *page, QWidget *list, const QString &placeholderKey);

    // Runs the search again after the text changed.
    virtual void apply() = 0;
    // Escape in the list: false when there was no search to clear, so the page may go back.
    bool clearSearch() { return m_keys->clearSearch(); }

    QWidget *m_panel;
    SearchField *m_field;
    SearchKeys *m_keys;

private:
    QString m_placeholderKey;
};
