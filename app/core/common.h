#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// Shared operations that need no window. The GUI part of Common (dialogs, clipboard) lives in
// app/common.h under the same namespace.
namespace Common {

// Local date text of today: 2024-03-07.
QString getNow();
// Local minute text of now: 2024-03-07 09:05.
QString getNow2();
// Milliseconds since the Unix epoch.
qint64 now();
// Local time-stamp text of an instant: 2024-03-07 09:05:30; "" outside the representable range.
QString getTime(qint64 msecsSinceEpoch);
// Clock text of an instant in local time: 09:05:30; "" outside the representable range.
QString getTime2(qint64 msecsSinceEpoch);

// The service writes China Standard Time wall-clock texts; this gives the operator's local date
// of that instant, or "" for nothing, the empty text or a text that is not an ISO 8601 date.
QString getLocalDateTime_From_BeijingDateTime(const std::optional<QString> &serviceTime);
// The same instant as a local time-stamp text; "" unless the text reads as a date with a time.
QString getLocalTime_From_BeijingDateTime(const QString &serviceTime);

// Lowercase hexadecimal MD5 of the text's UTF-8 bytes.
QString Md5(const QString &text);
// Exactly 15 ASCII letters or digits.
bool isImei(const QString &text);
// A name a save dialog offers: characters a file name cannot hold become "_", and it never starts
// as a hidden file.
QString suggestedFileName(const QString &name);
// Where a save dialog starts: the user's documents folder, else the home folder; never the folder
// the program happened to be started in.
QString saveFolder();

// Runs the operation 300 ms from now, unless the receiver is gone by then or belongs to a page
// that has closed (marked with closedPage) and only waits for its deletion.
void delayRun(QObject *receiver, std::function<void()> operation);
// The dynamic property that marks a closed page.
inline constexpr char closedPage[] = "kestrelClosedPage";

// The settings store: text values under text keys, kept per user.
std::optional<QString> getConfig(const QString &key);
void setConfig(const QString &key, const QString &value);
void removeConfig(const QString &key);

} // namespace Common

namespace StringExtension {
QString firstLower(const QString &text);
}

namespace IndexedIterable {
// Calls operation(element, index) for each element in order and gathers the results.
template <typename T, typename Operation> auto mapIndexed(const QList<T> &list, Operation operation)
{
    using Result = std::invoke_result_t<Operation, const T &, qsizetype>;
    QList<Result> results;
    results.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        results.append(operation(list.at(i), i));
    return results;
}
} // namespace IndexedIterable
