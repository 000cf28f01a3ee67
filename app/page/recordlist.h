#pragma once

#include "basepage.h"

// The groups that talked on one day, with the length of each group's recording. The day is picked
// with the date button; a row opens the playback page with its REC_ITEM as the route's argument.
class RecordListPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit RecordListPage(const RouteRequest &request, QWidget *parent = nullptr);
};
