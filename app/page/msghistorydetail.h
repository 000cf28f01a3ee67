#pragma once

#include "basepage.h"

// One task message: its text, which a click copies, and per target device when it was delivered
// and whether and when the device confirmed it. Opened with "msgid" and "msg".
class MsgHistoryDetailPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit MsgHistoryDetailPage(const RouteRequest &request, QWidget *parent = nullptr);
};
