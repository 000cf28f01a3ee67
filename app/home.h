#pragma once

#include "basepage.h"

// The landing page after sign-in.
class HomePage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit HomePage(const RouteRequest &request, QWidget *parent = nullptr);
};
