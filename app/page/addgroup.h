#pragma once

#include "basepage.h"

// Creates one talk group, or up to sixteen named by the service from a prefix; hands back 1 when
// groups were created.
class AddGroupPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit AddGroupPage(const RouteRequest &request, QWidget *parent = nullptr);
};
