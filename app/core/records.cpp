/*
 * Turns service JSON objects into typed records. A fromJson reads its members through one
 * JsonReader, whose failure flag stays set once a member is malformed; from then on lookups find
 * nothing, so a single ok() test at the end decides between a record and nothing. The order of the
 * reads matters for speed alone, as the reader remembers where it found the last member. A
 * DateCache passed in lets the records of one list share converted dates.
 */
#include "records.h"

#include "common.h"
#include "conv.h"
#include "recording.h"

// The reader keeps a reference, so the object must outlive it. Something other than an object
// starts out as failed.
JsonReader::JsonReader(const Json &object, DateCache *dates)
    : m_object(object), m_dates(dates), m_ok(object.is_object())
{}

const Json *JsonReader::find(std::string_view name)
{
    if (!m_ok)
        return nullptr;
    // Records are read in the order the service writes the members, so the search starts after
    // the member found last and usually hits at once.
    const auto &members = m_object.get_ref<const Json::object_t &>();
    const size_t count = members.size();
    // The search wraps: with members a, b, c and b found last, m_next is 2, so a lookup of a tries
    // c, then a. A miss costs a full round and leaves m_next alone. With no members the loop is
    // skipped, so the modulo does not see 0.
    for (size_t step = 0; step < count; ++step) {
        const size_t i = (m_next + step) % count;
        const auto &member = *(members.begin() + i);
        if (member.first == name) {
            m_next = i + 1;
            return &member.second;
        }
    }
    return nullptr;
}

const Json *JsonReader::member(const char *name)
{
    const Json *value = find(name);
    return value && !value->is_null() ? value : nullptr;
}

qint64 JsonReader::intVal(const char *name)
{
    const Json *value = member(name);
    if (!value)
        return 0;
    // Absent or null gave 0 without a failure; a value that does not convert fails the whole
    // record.
    bool ok = true;
    const qint64 result = Conv::intVal(*value, &ok);
    m_ok = m_ok && ok;
    return ok ? result : 0;
}

std::optional<QString> JsonReader::optText(const char *name)
{
    const Json *value = member(name);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        m_ok = false;
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string &>());
}

QString JsonReader::text(const char *name)
{
    return optText(name).value_or(QString());
}

std::optional<QString> JsonReader::serviceDate(const char *name)
{
    // find rather than member, because null and absent differ here: null gives an empty text,
    // absent gives nothing.
    const Json *value = find(name);
    if (!value)
        return std::nullopt;
    if (value->is_null())
        return QString();
    if (!value->is_string()) {
        m_ok = false;
        return std::nullopt;
    }
    const std::string &text = value->get_ref<const std::string &>();
    if (!m_dates)
        return Common::getLocalDateTime_From_BeijingDateTime(QString::fromStdString(text));
    // Devices of one list often share their dates.
    auto cached = m_dates->find(text);
    // The key is the service's own text, so a repeated date costs a lookup instead of a
    // conversion.
    if (cached == m_dates->end())
        cached =
            m_dates
                ->emplace(text, Common::getLocalDateTime_From_BeijingDateTime(QString::fromStdString(text)))
                .first;
    return cached->second;
}

std::optional<SIMPLE_DEVICE> SIMPLE_DEVICE::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    SIMPLE_DEVICE d;
    d.uid = r.intVal("uid");
    d.name = r.text("name");
    // Read for its type check alone; the value is dropped.
    r.optText("iccid");
    if (!r.ok())
        return std::nullopt;
    return d;
}

std::optional<POC_DEVICE> POC_DEVICE::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    POC_DEVICE d;
    d.uid = r.intVal("uid");
    d.user_id = r.intVal("user_id");
    d.iccid = r.text("iccid");
    d.name = r.text("name");
    d.iccid1 = r.optText("iccid1");
    d.iccid2 = r.optText("iccid2");
    d.reg_time = r.serviceDate("reg_time");
    d.expired_time = r.serviceDate("expired_time");
    d.gps_expired_time = r.serviceDate("gps_expired_time");
    d.rec_expired_time = r.serviceDate("rec_expired_time");
    d.func_broadcast = r.intVal("func_broadcast");
    d.privil = r.intVal("privil");
    d.disabled = r.intVal("disabled");
    d.online = r.boolVal("online");
    // Read but not kept: a malformed one still makes the object unreadable.
    for (const char *member : {"func_poc", "func_gps", "func_rec", "func_patrol", "func_ai", "poc_add_years",
                               "poc_max_years", "ftc_clear"})
        r.intVal(member);
    for (const char *member : {"patrol_expired_time", "ai_expired_time"})
        r.serviceDate(member);
    for (const char *member : {"user_account", "dealer_account"})
        r.optText(member);
    if (!r.ok())
        return std::nullopt;
    return d;
}

SIMPLE_DEVICE POC_DEVICE::toSimple() const
{
    // selected is not carried over; the copy starts unselected.
    SIMPLE_DEVICE s;
    s.uid = uid;
    s.name = name;
    return s;
}

std::optional<GROUP> GROUP::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    GROUP g;
    g.gid = r.intVal("id");
    g.title = r.text("title");
    g.user_id = r.intVal("user_id");
    if (!r.ok())
        return std::nullopt;
    return g;
}

void REC_ITEM::calcLength()
{
    const qint64 blocks = fsize < 26 ? 0 : (fsize - 26) / Recording::blockBytes;
    // 1000 / 200 is 5 blocks a second, rounded down: 12 blocks show as 00:00:02, fewer than 5 as
    // 00:00:00.
    duration = RecordingText::clock(blocks / (1000 / Recording::blockMs));
}

std::optional<REC_ITEM> REC_ITEM::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    REC_ITEM item;
    item.gid = r.intVal("gid");
    item.name = r.text("name");
    item.date = r.text("date");
    item.fsize = r.intVal("size");
    item.dlurl = r.text("dlurl");
    if (!r.ok())
        return std::nullopt;
    // duration derives from fsize, so it is worked out once the read has succeeded.
    item.calcLength();
    return item;
}
