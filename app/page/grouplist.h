#pragma once

#include "basepage.h"
#include "records.h"

#include <QObject>

// The account's talk groups, all in one answer. Opened from the side menu it manages them (member
// page, group creation, invitation codes); opened with "selMode" "true" it is the group picker of
// other pages and hands back a QList<GROUP>: the ticked groups (possibly none), allGroups() alone,
// or nothing when left with the back control.
class GroupListPage : public BasePageWidget
{
    Q_OBJECT

public:
    // Nothing when a flag parameter is neither "true" nor "false".
    static GroupListPage *create(const RouteRequest &request);

    // The picker's stand-in for every group of the account.
    static GROUP allGroups();

    // Every open group list loads again: groups were made or went away, whichever way the page
    // that changed them was opened (the side menu replaces a page, leaving no opener to tell).
    static void groupsChanged();

    const bool selMode;
    const bool selOne;

private:
    GroupListPage(const RouteRequest &request, bool selMode, bool selOne);
};

