#include "source_result.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// Shortest round-trip digits, laid out like the number-to-text rule of ECMAScript (plain decimals
// from 1e-6 up to below 1e21, exponent form outside), with ".0" marking integral values.
std::string formatDouble(double number)
{
    // JSON has no spelling for these; the readings never produce them.
    if (!std::isfinite(number))
        return "null";

    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view scientific(buffer, end - buffer);

    std::string text;
    if (scientific.front() == '-') {
        text += '-';
        scientific.remove_prefix(1);
    }
    const auto e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

    const int count = int(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    if (count <= point && point <= 21) {
        text += digits + std::string(point - count, '0') + ".0";
    } else if (0 < point && point <= 21) {
        text += digits.substr(0, point) + '.' + digits.substr(point);
    } else if (-6 < point && point <= 0) {
        text += "0." + std::string(-point, '0') + digits;
    } else {
        text += digits.front();
        if (count > 1)
            text += '.' + digits.substr(1);
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
    }
    return text;
}

void write(const Json &value, std::string &out)
{
    switch (value.type()) {
    case Json::value_t::number_float:
        out += formatDouble(value.get<double>());
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ',';
            first = false;
            write(element, out);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            out += Json(key).dump();
            out += ':';
            write(member, out);
        }
        out += '}';
        break;
    }
    default:
        // Texts, integers, booleans and null are written the same way by every JSON writer.
        out += value.dump();
        break;
    }
}

} // namespace

QString SourceValue::toJsonText() const
{
    std::string text;
    write(value, text);
    return QString::fromStdString(text);
}

QString SourceResult::canonicalText() const
{
    if (const auto *result = value())
        return result->toJsonText();
    return QStringLiteral("error");
}
