#pragma once

#include "page.h"

// Creates a new operator account: e-mail, password twice, name, country or region and time zone.
// Opened from the login page, to which it returns after a successful registration.
class RegAccountPage : public Page
{
    Q_OBJECT
public:
    explicit RegAccountPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The address pattern shared with password recovery; it sets no length.
    static bool isEmail(const QString &text);
};
