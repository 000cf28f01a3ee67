#pragma once

#include "basepage.h"

// Changes the signed-in operator's password; opened from the settings page, to which it hands 1
// after a successful change.
class ResetPwdPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit ResetPwdPage(const RouteRequest &request, QWidget *parent = nullptr);
};
