#pragma once

#include "conv.h"
#include "json.h"

#include <QString>

#include <optional>

// The answer of every service request: a JSON object whose "ret" is 0 on success and whose "msg"
// is a text for the operator, plus method-specific members.
class Envelope
{
public:
    Envelope() : m_json(Json::object()) {}
    explicit Envelope(Json json) : m_json(std::move(json)) {}
    static Envelope failure(qint64 ret, const QString &msg);

    // Nothing when "ret" is missing or not a number; callers compare with a value.
    std::optional<qint64> ret() const;
    bool isSuccess() const { return ret() == 0; }
    QString msg() const;

    // A payload member, or null when absent.
    const Json &operator[](const char *member) const;
    // The list of a list method: "result", or "data" when "result" is absent or null.
    const Json &resultList() const;
    bool contains(const char *member) const { return m_json.contains(member); }
    const Json &json() const { return m_json; }

private:
    Json m_json;
};
