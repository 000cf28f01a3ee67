#pragma once

#include "records.h"

// One task message of the history answer.
struct MSG_HISTORY
{
    qint64 id = 0;
    QString msg;
    QString insert_time; // shown as the service wrote it
    QString start_time;  // local time-stamp text
    QString end_time;
    qint64 period = 0; // whole minutes, truncated toward zero

    static std::optional<MSG_HISTORY> fromJson(const Json &object, DateCache *dates = nullptr);
};

// One target device of a task message and how far delivery got.
struct MSG_HISTORY_DETAIL
{
    QString deviceName;
    QString send_time;   // "" until delivered
    QString readed_time; // "" until confirmed

    bool isConfirmed() const { return !readed_time.isEmpty(); }

    static std::optional<MSG_HISTORY_DETAIL> fromJson(const Json &object, DateCache *dates = nullptr);
};
