#pragma once

// Second, deliberately plain implementations of the documented rules, to check the readers
// against. They favour obviousness over speed.

#include "json.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace Reference {

[[noreturn]] inline void mismatch(const char *what, const QString &detail)
{
    std::fprintf(stderr, "rule broken: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

// A number text: white space around, one optional sign, an optional 0x, then digits of the base.
// Decimal must fit a signed 64-bit value; hexadecimal may fill all 64 bits. Anything else is 0.
inline qint64 intOfText(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    int base = 10;
    if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == t.size())
        return 0;
    unsigned __int128 value = 0;
    const unsigned __int128 cap = (unsigned __int128)1 << 64;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return 0;
        value = value * base + digit;
        if (value >= cap)
            return 0;
    }
    const unsigned __int128 maxPositive = ((unsigned __int128)1 << 63) - 1;
    if (negative)
        return value > maxPositive + 1 ? 0 : qint64(-(__int128)value);
    if (base == 10 && value > maxPositive)
        return 0;
    return qint64(quint64(value));
}

// Conv::intVal's rule; nothing for malformed data (a real, a boolean, a list, an object, an
// integer beyond 64 bits).
inline std::optional<qint64> intOf(const Json &value)
{
    if (value.is_null())
        return 0;
    if (value.is_number_integer() && value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        return v <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(v))
                                                                : std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string())
        return intOfText(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

} // namespace Reference
