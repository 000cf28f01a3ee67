#pragma once

#include "listsearch.h"
#include "textmatch.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class Pressable;
class QFrame;
class QScrollArea;

// A search over a column of widget rows: rows that do not match are hidden, never dropped, so
// what they hold (a tick) stays. The keyboard walks the shown rows: arrows move, Enter presses the
// current row, Space too where rows tick.
class RowSearch : public ListSearch
{
    Q_OBJECT
public:
    RowSearch(BasePageWidget *page, QScrollArea *list, const QString &placeholderKey, bool spaceTaps);

    // Rows are made afresh on every change; the current one is found again by its object name.
    void clearRows();
    void addRow(Pressable *row, const QStringList &texts);
    // After the rows are added: hides what the search leaves out and counts the rest.
    void apply() override;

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

    QScrollArea *m_list;
    bool m_spaceTaps;
    QPointer<QFrame> m_focusFrame;
    QList<Row> m_rows;
    TextMatch::Query m_query;
    QString m_current; // object name of the current row
};
