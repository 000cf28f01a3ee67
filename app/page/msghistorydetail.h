#pragma once

#include "basepage.h"

// One task message: its text, which a click copies, and per target device when it was delivered
// and whether and when the device confirmed it. Opened with "msgid" and "msg".
class MsgHistoryDetailPage : public BasePageWidget
{
    Q_OBJECT

public:
    // The argument that tells the page when the message's period ends (seconds since 1970), so it
    // keeps itself current until then.
    static QVariant periodEnd(qint64 endSeconds);

    explicit MsgHistoryDetailPage(const RouteRequest &request, QWidget *parent = nullptr);
};
