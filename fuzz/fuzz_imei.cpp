/*
 * Checks Common::isImei on fuzzed text against a plain loop over UTF-16 units and reports a
 * disagreement through Reference::mismatch.
 */
#include "common.h"
#include "reference.h"

// isImei: exactly 15 characters, each an ASCII letter or digit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    bool expected = text.size() == 15;
    for (const QChar c : text) {
        // The ranges are spelled out because QChar::isLetterOrNumber would also accept letters and
        // digits outside ASCII.
        const char16_t u = c.unicode();
        expected =
            expected && ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'));
    }
    if (Common::isImei(text) != expected)
        Reference::mismatch("isImei", text);
    return 0;
}
