#include "envelope.h"
#include "records.h"
#include "reference.h"
#include "request.h"

namespace {

int depthOf(const Json &value)
{
    int deepest = 0;
    if (value.is_structured()) {
        for (const Json &child : value)
            deepest = std::max(deepest, depthOf(child));
        return deepest + 1;
    }
    return 0;
}

// A reply body is UTF-8 with malformed sequences replaced, parsed as JSON nested at most 1,024 deep.
std::optional<Json> expectedJson(const QByteArray &body)
{
    const QByteArray cleaned = QString::fromUtf8(body).toUtf8();
    // The parser below would stop at a NUL, which JSON never allows unescaped.
    if (cleaned.contains('\0'))
        return std::nullopt;
    Json json = Json::parse(cleaned.begin(), cleaned.end(), nullptr, false);
    if (json.is_discarded() || depthOf(json) > 1024)
        return std::nullopt;
    return json;
}

} // namespace

// A reply body through the whole reading: JSON, envelope, and the records of its list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> json = Request::parseJson(body);
    const std::optional<Json> expected = expectedJson(body);
    if (json.has_value() != expected.has_value() || (json && *json != *expected))
        Reference::mismatch("reply JSON", QString::fromUtf8(body));
    if (!json || !json->is_object())
        return 0;

    const Envelope envelope(*json);
    const auto ret = json->find("ret");
    const std::optional<qint64> want =
        ret == json->end() || ret->is_null() ? std::nullopt : Reference::intOf(*ret);
    if (envelope.ret() != want || envelope.isSuccess() != (want == 0))
        Reference::mismatch("envelope ret", QString::fromUtf8(body));

    const Json &list = envelope.resultList();
    const auto devices = readRecords<POC_DEVICE>(list);
    const auto groups = readRecords<GROUP>(list);
    const auto simple = readRecords<SIMPLE_DEVICE>(list);
    for (const auto count :
         {devices ? devices->size() : -1, groups ? groups->size() : -1, simple ? simple->size() : -1}) {
        if (count >= 0 && (!list.is_array() || count != qsizetype(list.size())))
            Reference::mismatch("list size", QString::fromUtf8(body));
    }
    return 0;
}
