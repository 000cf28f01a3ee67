#include "recordingcalls.h"

#include <algorithm>

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method getRecordFileList2{"getRecordFileList2", Form::Get};
} // namespace Methods

// Every entry's gid followed by a comma, in list order: "12,34,".
QString checkBody(const QList<REC_ITEM> &items)
{
    QString body;
    for (const REC_ITEM &item : items)
        body += QString::number(item.gid) + u',';
    return body;
}

void mergeSizes(QList<REC_ITEM> &items, const Json &sizes)
{
    for (const Json &object : sizes) {
        JsonReader reader(object);
        const qint64 gid = reader.intVal("gid");
        const qint64 fsize = reader.intVal("fsize");
        if (gid <= 0 || fsize <= 0)
            continue;
        const auto entry =
            std::find_if(items.begin(), items.end(), [gid](const REC_ITEM &item) { return item.gid == gid; });
        if (entry == items.end())
            continue;
        entry->fsize = fsize;
        entry->calcLength();
    }
    items.removeIf([](const REC_ITEM &item) { return item.fsize < 1; });
}

} // namespace

namespace RecordingCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::getRecordFileList2};
}

void getRecordFileList2(const QString &date1, QObject *receiver, Done<RecordingDay> done)
{
    ServiceCall::send(
        Methods::getRecordFileList2, {{QStringLiteral("date1"), date1}}, receiver,
        ServiceCall::deliver(std::move(done), [](const Envelope &rsp) -> std::optional<RecordingDay> {
            std::optional<QList<REC_ITEM>> items = readOptionalRecords<REC_ITEM>(rsp["groups"]);
            if (!items)
                return std::nullopt;
            return RecordingDay{std::move(*items), JsonReader(rsp.json()).text("chkurl")};
        }));
}

void checkSizes(const QString &chkurl, QList<REC_ITEM> items, QObject *receiver,
                std::function<void(std::optional<QList<REC_ITEM>>)> done)
{
    // Made before the call: the items move into its callback.
    const QString body = checkBody(items);
    Manager::getJsonViaPost(
        chkurl, body, receiver,
        [items = std::move(items), done = std::move(done)](const std::optional<Json> &sizes) mutable {
            if (!sizes || !sizes->is_array()) {
                done(std::nullopt);
                return;
            }
            mergeSizes(items, *sizes);
            done(std::move(items));
        });
}

} // namespace RecordingCalls
