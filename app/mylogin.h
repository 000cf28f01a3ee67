#pragma once

#include "page.h"

#include <memory>

class LoginPagetate;

// The first page: sign in, with the remembered account filled in.
class LoginPage : public Page
{
    Q_OBJECT
public:
    explicit LoginPage(const RouteRequest &request, QWidget *parent = nullptr);
    ~LoginPage() override;

    // The origin of the service a page opened from the login page talks to: the address typed
    // there, handed over as the page's argument, else the service in use. Opening such a page
    // changes neither.
    static QString serviceOf(const RouteRequest &request);

private:
    std::unique_ptr<LoginPagetate> m_state;
};
