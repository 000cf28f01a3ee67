#pragma once

#include "basepage.h"

// One group's recording of one day, opened with its REC_ITEM as the route argument: downloaded,
// turned into an AMR file and played at once, with who was talking and when as it plays.
class RecordPlayPage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit RecordPlayPage(const RouteRequest &request, QWidget *parent = nullptr);
};
