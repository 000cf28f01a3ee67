#pragma once

#include "records.h"

// One task message of the history answer.
struct MSG_HISTORY
{
    qint64 id = 0;
    QString msg;
    // Local time-stamp text of the service's China time; as the service wrote it when that does
    // not read as a date and time.
    QString insert_time;
    QString start_time; // local time-stamp text
    QString end_time;
    qint64 period = 0;     // whole minutes, truncated toward zero
    qint64 endSeconds = 0; // the end as seconds since 1970, for telling whether the period still runs

    static std::optional<MSG_HISTORY> fromJson(const Json &object, DateCache *dates = nullptr);
};

// One target device of a task message and how far delivery got.
struct MSG_HISTORY_DETAIL
{
    qint64 uid = 0; // 0 when the answer does not name the device
    QString deviceName;
    QString send_time;   // "" until delivered
    QString readed_time; // "" until confirmed

    bool isConfirmed() const { return !readed_time.isEmpty(); }

    static std::optional<MSG_HISTORY_DETAIL> fromJson(const Json &object, DateCache *dates = nullptr);
};

// How many target devices have confirmed a message so far.
struct Confirmations
{
    int confirmed = 0;
    int total = 0;

    static Confirmations of(const QList<MSG_HISTORY_DETAIL> &deliveries);
    bool operator==(const Confirmations &) const = default;
};
