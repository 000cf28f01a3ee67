#pragma once

#include "msgrecords.h"
#include "records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Tables that leave the console for a spreadsheet or a supervisor: CSV files, the clipboard, and the
// rows a printed report is made of. Only what the service sent, as the page shows it.
namespace CsvExport {

struct Table
{
    QStringList header;
    QList<QStringList> rows;
};

// One field as a spreadsheet should read it: a text that starts like a formula gets a leading
// apostrophe so it shows as text, and a field holding a comma, quote or line break is quoted.
QString field(const QString &text);
// RFC 4180 with CRLF line ends, UTF-8 with a byte-order mark so spreadsheets do not guess the code page.
QByteArray toCsv(const Table &table);
// Tab-separated lines for pasting; tabs and line breaks inside a field become spaces.
QString toTabText(const Table &table);

// Written whole at path or not at all; on failure, the reason for the operator.
std::optional<QString> save(const QString &path, const Table &table);

// "Expiry (UTC+08:00)": the zone the column's local times are in, at the given moment.
QString zoned(const QString &title, const QDateTime &at = QDateTime::currentDateTime());

// The device list's columns: name, IMEI, uid, online state, registration and expiry dates.
Table devices(const QList<POC_DEVICE> &devices);
// A group's members with one column per privilege ("yes" / "").
Table members(const QList<POC_DEVICE> &members);

// Task messages: the text, when it was created and the period it runs.
Table messages(const QList<MSG_HISTORY> &messages);
// A message's delivery report: each target, when it was delivered and when it was confirmed.
Table deliveries(const QList<MSG_HISTORY_DETAIL> &deliveries);

} // namespace CsvExport
