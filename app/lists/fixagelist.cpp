/*
 * Joins the model to its delegate in a view of fixed width and runs the model's ticks only between
 * show and hide.
 */
#include "fixagelist.h"

#include "fixagedelegate.h"

FixAgeList::FixAgeList(std::function<qint64()> clock, QWidget *parent)
    : ChoosableRowListView(parent), m_model(new FixAgeModel(std::move(clock), this))
{
    setModel(m_model);
    setItemDelegate(new FixAgeDelegate(this));
    setFixedWidth(fixedWidth);
    m_ticks.setInterval(1000);
    connect(&m_ticks, &QTimer::timeout, m_model, &FixAgeModel::tick);
}

void FixAgeList::showEvent(QShowEvent *event)
{
    ChoosableRowListView::showEvent(event);
    // Ages stood still while hidden, and the timer first fires a second from now.
    m_model->tick();
    m_ticks.start();
}

void FixAgeList::hideEvent(QHideEvent *event)
{
    m_ticks.stop();
    ChoosableRowListView::hideEvent(event);
}
