#pragma once

#include "basepage.h"

// Sends one task message to the chosen devices and groups, at once or from a chosen minute, for a
// period in minutes. Closes with 1 once the service took it; links to the message history.
class SendMsgPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit SendMsgPage(const RouteRequest &request, QWidget *parent = nullptr);
};
