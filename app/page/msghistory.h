#pragma once

#include "basepage.h"

// The task messages sent from the account, newest first, loaded page by page on request. A row
// opens the message's delivery detail.
class MsgHistoryPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit MsgHistoryPage(const RouteRequest &request, QWidget *parent = nullptr);
};
