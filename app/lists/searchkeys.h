#pragma once

#include <QObject>

class BasePageWidget;
class SearchField;

// The page keys around a search field: Ctrl+F searches while the field shows, and Escape that
// nothing closer took clears the search and then goes back.
class SearchKeys : public QObject
{
    Q_OBJECT
public:
    SearchKeys(BasePageWidget *page, SearchField *field);

    // Empties the field; false when it was empty already.
    bool clearSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BasePageWidget *m_page;
    SearchField *m_field;
};
