/*
 * Feeds fuzzed bytes to Conv as text and, when they parse, as a JSON value, comparing both with
 * the Reference answers.
 */
#include "conv.h"
#include "reference.h"

// Conv::intVal on texts and on every kind of JSON value the bytes parse to.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const qint64 expected = Reference::intOfText(text);
    if (Conv::intValOfText(text) != expected)
        Reference::mismatch("intValOfText", text);

    bool ok = false;
    // Any text must set ok, whatever it holds.
    if (Conv::intVal(Json(text.toStdString()), &ok) != expected || !ok)
        Reference::mismatch("intVal of a text", text);

    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded())
        return 0;
    const std::optional<qint64> want = Reference::intOf(parsed);
    const qint64 got = Conv::intVal(parsed, &ok);
    // A value without an integer must clear ok and also return 0.
    if (ok != want.has_value() || got != want.value_or(0))
        Reference::mismatch("intVal of a value", text);
    return 0;
}
