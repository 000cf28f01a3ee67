#pragma once

#include "page.h"

// The receiving side of an invitation code: the devices of another account's group, a privacy
// notice, and adding the own account's devices to it. Every request carries the verified code.
class MemberListWithSharePage : public Page
{
    Q_OBJECT
public:
    explicit MemberListWithSharePage(const RouteRequest &request, QWidget *parent = nullptr);
};
