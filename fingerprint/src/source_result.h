#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <variant>

// A reading that produced a value: a text, integer, double, boolean, list or string-keyed map.
struct SourceValue
{
    nlohmann::ordered_json value;

    // Compact JSON with members in insertion order and doubles in their shortest round-trip form:
    // 2.0, 0.1, 1e+21, 1e-7.
    QString toJsonText() const;
};

// A reading that failed; the message is for people, the canonical text only says "error".
struct SourceError
{
    QString message;
};

// The outcome of one reading of the fingerprint.
class SourceResult
{
public:
    SourceResult(SourceValue value) : m_outcome(std::move(value)) {}
    SourceResult(SourceError error) : m_outcome(std::move(error)) {}

    bool isError() const { return std::holds_alternative<SourceError>(m_outcome); }
    // Null when the reading failed.
    const SourceValue *value() const { return std::get_if<SourceValue>(&m_outcome); }
    // Null when the reading produced a value.
    const SourceError *error() const { return std::get_if<SourceError>(&m_outcome); }

    // The value's JSON, or "error".
    QString canonicalText() const;

private:
    std::variant<SourceValue, SourceError> m_outcome;
};
