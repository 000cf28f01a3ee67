#pragma once

#include "pagebase.h"

#include <memory>

class LoginPagetate;

// The first page: sign in, with the remembered account filled in.
class LoginPage : public Page
{
    Q_OBJECT
public:
    explicit LoginPage(const RouteRequest &request, QWidget *parent = nullptr);
    ~LoginPage() override;

private:
    std::unique_ptr<LoginPagetate> m_state;
};
