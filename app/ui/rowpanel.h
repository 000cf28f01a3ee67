#pragma once

#include "roundedpanel.h"

class QVBoxLayout;

// A white panel with rounded corners holding list rows, a divider between each two. Rows can be
// added at any time, so a list that grows by pages never redraws the rows it already has.
class RowPanel : public RoundedPanel
{
public:
    explicit RowPanel(QWidget *parent = nullptr);

    void addRow(QWidget *row);
    int rowCount() const { return m_rows; }

private:
    QVBoxLayout *m_column;
    int m_rows = 0;
};
