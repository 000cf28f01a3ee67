#pragma once

#include "listsearch.h"

class QAbstractItemView;
class TextFilterModel;

// A search over an item view whose model is a TextFilterModel: rows that do not match leave the
// view but stay in the source, so what they hold (a tick) stays. The view keeps the keyboard's
// current row: arrows move it, Enter presses it, Space too where rows tick.
class ViewSearch : public ListSearch
{
    Q_OBJECT
public:
    ViewSearch(BasePageWidget *page, QAbstractItemView *view, TextFilterModel *filter,
               const QString &placeholderKey, bool spaceTaps);

    // After the source changed: counts again and finds a current row.
    void apply() override;

Q_SIGNALS:
    // Enter, or Space where rows tick, on the view's current row (an index of the filter).
    void pressed(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool listKey(int key);

    QAbstractItemView *m_view;
    TextFilterModel *m_filter;
    bool m_spaceTaps;
};
