/*
 * Stacks rows in a column without spacing and puts a divider before every row but the first.
 */
#include "rowpanel.h"

#include "mydivider.h"

#include <QVBoxLayout>

RowPanel::RowPanel(QWidget *parent) : RoundedPanel(Qt::white, CornerRadii::all(12), parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void RowPanel::addRow(QWidget *row)
{
    if (m_rows > 0)
        m_column->addWidget(new MyDivider(12, 0, this));
    m_column->addWidget(row);
    ++m_rows;
}
