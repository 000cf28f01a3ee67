#pragma once

#include "ui/rowlistview.h"

// The talk rows, chosen with a click, or Enter or Space on the keyboard's row.
class TalkListView : public ChoosableRowListView
{
    Q_OBJECT

public:
    using ChoosableRowListView::ChoosableRowListView;
};
