#pragma once

#include "basepage.h"

// Account name, language, password, privacy policy and sign-out.
class SettingPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit SettingPage(const RouteRequest &request, QWidget *parent = nullptr);
};
