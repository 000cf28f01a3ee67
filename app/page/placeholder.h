#pragma once

#include "basepage.h"

// A frame page with its title and nothing else yet, for screens still being built.
class PlaceholderPage : public BasePageWidget
{
    Q_OBJECT
public:
    PlaceholderPage(const RouteRequest &request, const QString &titleKey, QWidget *parent = nullptr);
};
