#include "envelope.h"

Envelope Envelope::failure(qint64 ret, const QString &msg)
{
    Json json = Json::object();
    json["ret"] = ret;
    json["msg"] = msg.toStdString();
    return Envelope(std::move(json));
}

std::optional<qint64> Envelope::ret() const
{
    const auto it = m_json.find("ret");
    if (it == m_json.end() || it->is_null())
        return std::nullopt;
    bool ok = false;
    const qint64 value = Conv::intVal(*it, &ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString Envelope::msg() const
{
    const auto it = m_json.find("msg");
    if (it == m_json.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get_ref<const std::string &>());
}

const Json &Envelope::operator[](const char *member) const
{
    static const Json null;
    const auto it = m_json.find(member);
    return it == m_json.end() ? null : *it;
}

const Json &Envelope::resultList() const
{
    const Json &result = (*this)["result"];
    return result.is_null() ? (*this)["data"] : result;
}
