#pragma once

#include "basepage.h"

struct Alert;

// The run's alerts, newest first: what happened to which device or message, how often, and
// whether the dispatcher has acknowledged it; searchable, acknowledged one by one or all at once.
// A row opens its device's detail page, or its message's delivery.
class AlertPanelPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit AlertPanelPage(const RouteRequest &request, QWidget *parent = nullptr);

    // Opens the page about the alert's device or message over the current page; nothing for an
    // alert whose subject is gone.
    static void openSubject(const Alert &alert);
};
