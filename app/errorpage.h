#pragma once

#include "page.h"

// Shown for every route name that is not in the table; its texts are fixed, not translated.
class ErrorPage : public Page
{
    Q_OBJECT
public:
    explicit ErrorPage(const RouteRequest &request, QWidget *parent = nullptr);
};
