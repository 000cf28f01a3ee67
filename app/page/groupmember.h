#pragma once

#include "basepage.h"

// The devices of one talk group, and where the group is managed: its name, each member's
// privileges, adding and removing devices, dismissing it, a reminder to all members and the
// invitation code for other accounts. Closes with 1 after a dismissal, with the new name after a
// rename, else with nothing.
class GroupMemberPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit GroupMemberPage(const RouteRequest &request, QWidget *parent = nullptr);
};
