#pragma once

#include "page.h"

// Asks the service to send a password-reset e-mail to an account; opened from the login page.
class ForgetPwdPage : public Page
{
    Q_OBJECT
public:
    explicit ForgetPwdPage(const RouteRequest &request, QWidget *parent = nullptr);
};
