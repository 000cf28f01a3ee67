#pragma once

#include "json.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <unordered_map>

// Reads the members of one service object in order; the first malformed member marks the whole
// record as unreadable, so a list that holds it is not shown half-read.
// Service-time texts already converted while reading one list.
using DateCache = std::unordered_map<std::string, QString>;

class JsonReader
{
public:
    explicit JsonReader(const Json &object, DateCache *dates = nullptr);

    qint64 intVal(const char *member);
    bool boolVal(const char *member) { return intVal(member) > 0; }
    // Missing, null or empty give "".
    QString text(const char *member);
    // Missing or null give nothing.
    std::optional<QString> optText(const char *member);
    // Present members go through the service-time conversion; absent ones give nothing.
    std::optional<QString> serviceDate(const char *member);

    bool ok() const { return m_ok; }

private:
    const Json *find(std::string_view name);
    const Json *member(const char *name);

    const Json &m_object;
    DateCache *m_dates;
    size_t m_next = 0;
    bool m_ok;
};

struct UI_EFFECT
{
    bool selected = false;
};

struct SIMPLE_DEVICE : UI_EFFECT
{
    qint64 uid = 0;
    QString name;

    static std::optional<SIMPLE_DEVICE> fromJson(const Json &object, DateCache *dates = nullptr);
};

struct POC_DEVICE : UI_EFFECT
{
    qint64 uid = 0;
    qint64 user_id = 0;
    QString iccid;
    QString name;
    std::optional<QString> iccid1;
    std::optional<QString> iccid2;
    std::optional<QString> reg_time;
    std::optional<QString> expired_time;
    std::optional<QString> gps_expired_time;
    std::optional<QString> rec_expired_time;
    qint64 func_broadcast = 0;
    qint64 privil = 0;
    qint64 disabled = 0;
    bool online = false;

    static std::optional<POC_DEVICE> fromJson(const Json &object, DateCache *dates = nullptr);
    SIMPLE_DEVICE toSimple() const;
};

struct GROUP : UI_EFFECT
{
    qint64 gid = 0;
    QString title;
    qint64 user_id = 0;

    static std::optional<GROUP> fromJson(const Json &object, DateCache *dates = nullptr);
};

// One group's recording of one day.
struct REC_ITEM
{
    qint64 gid = 0;
    QString name;
    QString date;
    qint64 fsize = 0;
    QString dlurl;
    QString duration;

    // The length from the file size, estimated as a 26-byte head and 178-byte blocks of 200 ms.
    void calcLength();
    static std::optional<REC_ITEM> fromJson(const Json &object, DateCache *dates = nullptr);
};

// Privilege bits of a member in one talk group; other bits pass through untouched.
namespace Privil {
constexpr qint64 HighPriority = 0x02;
constexpr qint64 Mute = 0x10;
constexpr qint64 Gps = 0x20;
constexpr qint64 Record = 0x80;
constexpr qint64 NoListening = 0x100;
} // namespace Privil

// Reads a JSON list of service objects; nothing when it is not a list or any element is malformed.
template <typename Record> std::optional<QList<Record>> readRecords(const Json &list)
{
    if (!list.is_array())
        return std::nullopt;
    QList<Record> records;
    records.reserve(qsizetype(list.size()));
    DateCache dates;
    for (const Json &element : list) {
        std::optional<Record> record = Record::fromJson(element, &dates);
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

// The same for a list member the service may leave out: absent or null reads as an empty list.
template <typename Record> std::optional<QList<Record>> readOptionalRecords(const Json &list)
{
    if (list.is_null())
        return QList<Record>();
    return readRecords<Record>(list);
}
