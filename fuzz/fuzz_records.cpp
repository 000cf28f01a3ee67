/*
 * Runs the device, group and simple device readers on fuzzed JSON and compares each result with
 * one rebuilt here member by member. The entry point turns the input into a list, and each element
 * goes through fromJson and then through its check function, where a Reader collects the expected
 * members and one verdict on whether the record is readable. The whole list is then read at once
 * and must agree with the single readings. A disagreement goes to Reference::mismatch.
 */
#include "common.h"
#include "records.h"
#include "reference.h"

namespace {

// One member read by the documented rule; `ok` turns false on a malformed one.
struct Reader
{
    const Json &object;
    // Stays false once a member is malformed; reading goes on, so the verdict covers all members
    // read.
    bool ok = true;

    const Json *find(const char *name) const
    {
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }
    // An absent member counts as 0 and is fine; a present one that Reference::intOf rejects
    // returns 0 too but clears ok.
    qint64 integer(const char *name)
    {
        const Json *value = find(name);
        const std::optional<qint64> n = value ? Reference::intOf(*value) : 0;
        ok = ok && n;
        return n.value_or(0);
    }
    // Absent and null both give nothing and leave ok alone; a number such as 5 gives nothing and
    // clears ok.
    std::optional<QString> optText(const char *name)
    {
        const Json *value = find(name);
        if (!value || value->is_null())
            return std::nullopt;
        ok = ok && value->is_string();
        return value->is_string() ? std::optional(QString::fromStdString(value->get<std::string>()))
                                  : std::nullopt;
    }
    QString text(const char *name) { return optText(name).value_or(QString()); }
    // Three outcomes are kept apart: an absent member gives nothing, null gives an empty string,
    // and a string gives its converted local date. A value of another type gives nothing and
    // clears ok.
    std::optional<QString> date(const char *name)
    {
        const Json *value = find(name);
        if (!value)
            return std::nullopt;
        if (value->is_null())
            return QString();
        ok = ok && value->is_string();
        if (!value->is_string())
            return std::nullopt;
        return Common::getLocalDateTime_From_BeijingDateTime(
            QString::fromStdString(value->get<std::string>()));
    }
};

void checkDevice(const Json &object, const std::optional<POC_DEVICE> &got)
{
    if (!object.is_object()) {
        if (got)
            Reference::mismatch("device", QStringLiteral("read from a non-object"));
        return;
    }
    Reader r{object};
    POC_DEVICE d;
    d.uid = r.integer("uid");
    d.user_id = r.integer("user_id");
    d.iccid = r.text("iccid");
    d.name = r.text("name");
    d.iccid1 = r.optText("iccid1");
    d.iccid2 = r.optText("iccid2");
    d.reg_time = r.date("reg_time");
    d.expired_time = r.date("expired_time");
    d.gps_expired_time = r.date("gps_expired_time");
    d.rec_expired_time = r.date("rec_expired_time");
    d.func_broadcast = r.integer("func_broadcast");
    d.privil = r.integer("privil");
    d.disabled = r.integer("disabled");
    d.online = r.integer("online") > 0;
    // These results are dropped because they are not compared, but a malformed one must still make
    // the record unreadable.
    for (const char *name : {"func_poc", "func_gps", "func_rec", "func_patrol", "func_ai", "poc_add_years",
                             "poc_max_years", "ftc_clear"})
        r.integer(name);
    r.date("patrol_expired_time");
    r.date("ai_expired_time");
    r.optText("user_account");
    r.optText("dealer_account");
    if (r.ok != got.has_value())
        Reference::mismatch("device readable", QString::fromStdString(object.dump()));
    if (!got)
        return;
    // selected is not read from the JSON and must be false in a fresh record.
    const bool same =
        d.uid == got->uid && d.user_id == got->user_id && d.iccid == got->iccid && d.name == got->name &&
        d.iccid1 == got->iccid1 && d.iccid2 == got->iccid2 && d.reg_time == got->reg_time &&
        d.expired_time == got->expired_time && d.gps_expired_time == got->gps_expired_time &&
        d.rec_expired_time == got->rec_expired_time && d.func_broadcast == got->func_broadcast &&
        d.privil == got->privil && d.disabled == got->disabled && d.online == got->online && !got->selected;
    if (!same)
        Reference::mismatch("device fields", QString::fromStdString(object.dump()));
}

void checkGroup(const Json &object, const std::optional<GROUP> &got)
{
    Reader r{object};
    GROUP g;
    if (object.is_object()) {
        g.gid = r.integer("id");
        g.title = r.text("title");
        g.user_id = r.integer("user_id");
    }
    // The object test is needed beside ok, which stays true for a non-object since no member is
    // read.
    const bool readable = object.is_object() && r.ok;
    if (readable != got.has_value() ||
        (got && (g.gid != got->gid || g.title != got->title || g.user_id != got->user_id)))
        Reference::mismatch("group", QString::fromStdString(object.dump()));
}

void checkSimple(const Json &object, const std::optional<SIMPLE_DEVICE> &got)
{
    Reader r{object};
    SIMPLE_DEVICE s;
    if (object.is_object()) {
        s.uid = r.integer("uid");
        s.name = r.text("name");
        // Read for its type alone: a numeric iccid must make the record unreadable though iccid is
        // not compared.
        r.optText("iccid");
    }
    const bool readable = object.is_object() && r.ok;
    if (readable != got.has_value() || (got && (s.uid != got->uid || s.name != got->name)))
        Reference::mismatch("simple device", QString::fromStdString(object.dump()));
}

} // namespace

// The record readers, one record at a time and as a list: a list reads only when every element does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json input = Json::parse(data, data + size, nullptr, false);
    if (input.is_discarded())
        return 0;
    const Json list = input.is_array() ? input : Json::array({input});
    bool allDevices = true;
    for (const Json &element : list) {
        const std::optional<POC_DEVICE> device = POC_DEVICE::fromJson(element);
        checkDevice(element, device);
        allDevices = allDevices && device;
        checkGroup(element, GROUP::fromJson(element));
        checkSimple(element, SIMPLE_DEVICE::fromJson(element));
    }
    // For [{}, 5] the first element reads with defaults and the second does not, so the whole list
    // must fail; for [] the list must succeed with size 0.
    const auto devices = readRecords<POC_DEVICE>(list);
    if (devices.has_value() != allDevices || (devices && devices->size() != qsizetype(list.size())))
        Reference::mismatch("device list", QString::fromStdString(list.dump()));
    // Dates converted once per list give what each conversion alone gives.
    for (qsizetype i = 0; devices && i < devices->size(); ++i)
        checkDevice(list[size_t(i)], devices->at(i));
    return 0;
}
