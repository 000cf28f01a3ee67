#pragma once

#include "textmatch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class BasePageWidget;
class Pressable;
class QFrame;
class QScrollArea;
class QWidget;
class SearchField;

// A search field over a column of widget rows: rows that do not match are hidden, never dropped,
// so what they hold (a tick) stays. The keyboard walks the shown rows: Ctrl+F searches, arrows
// move, Enter presses the current row, Space too where rows tick, Escape clears the search and
// then goes back.
class RowSearch : public QObject
{
    Q_OBJECT
public:
    RowSearch(BasePageWidget *page, QScrollArea *list, const QString &placeholderKey, bool spaceTaps);

    // The search field above the list: the page's body.
    QWidget *panel() const { return m_panel; }
    SearchField *field() const { return m_field; }
    void retranslate();

    // Rows are made afresh on every change; the current one is found again by its object name.
    void clearRows();
    void addRow(Pressable *row, const QStringList &texts);
    // After the rows are added: hides what the search leaves out and counts the rest.
    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        QPointer<Pressable> widget;
        QStringList folded;
    };

    QList<Pressable *> shownRows() const;
    Pressable *currentRow() const;
    void moveCurrent(int step);
    void setCurrent(Pressable *row);
    void placeFocusFrame();
    bool listKey(int key);

    BasePageWidget *m_page;
    QScrollArea *m_list;
    QString m_placeholderKey;
    bool m_spaceTaps;
    QWidget *m_panel;
    SearchField *m_field;
    QPointer<QFrame> m_focusFrame;
    QList<Row> m_rows;
    TextMatch::Query m_query;
    QString m_current; // object name of the current row
};
