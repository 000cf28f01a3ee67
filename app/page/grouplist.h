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

// A double click is one press: its second half must not reach what the first half opened (a dialog
// over the button, a question in the place of the last one, the page beneath a dialog that
// closed). Started by the first half's action; ends at the next fresh press, once a second half
// can no longer come, or with its owner.
class DoubleClickTail : public QObject
{
public:
    static void swallow(QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DoubleClickTail(QObject *owner);
    void finish();

    bool m_inTail = false;
    bool m_done = false;
};
