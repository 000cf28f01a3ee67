#pragma once

#include "fixagemodel.h"
#include "ui/rowlistview.h"

#include <QTimer>

#include <functional>

// The list beside the map: ages tick once a second while it is on screen, and a row is chosen with
// a click, Enter or Space.
class FixAgeList : public ChoosableRowListView
{
    Q_OBJECT

public:
    static constexpr int fixedWidth = 220;

    explicit FixAgeList(std::function<qint64()> clock, QWidget *parent = nullptr);

    FixAgeModel *fixes() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FixAgeModel *m_model;
    QTimer m_ticks;
};
