#pragma once

#include "json.h"

#include <QByteArray>
#include <QList>

#include <string>

// Builders for service objects, so a test states only what it is about.
class DeviceJson
{
public:
    DeviceJson() : m_json({{"uid", 1}, {"user_id", 1001}, {"iccid", "860000000000001"}, {"name", "Unit 1"}})
    {}

    DeviceJson &uid(Json value) { return set("uid", std::move(value)); }
    DeviceJson &named(const std::string &name) { return set("name", name); }
    DeviceJson &online(Json value = 1) { return set("online", std::move(value)); }
    DeviceJson &set(const std::string &member, Json value)
    {
        // Adds the member or replaces its value, so the last call for a name wins.
        m_json[member] = std::move(value);
        return *this;
    }
    DeviceJson &without(const std::string &member)
    {
        // Lets a test leave out even a default member; an absent name changes nothing.
        m_json.erase(member);
        return *this;
    }
    operator Json() const { return m_json; }

private:
    Json m_json;
};

inline DeviceJson device()
{
    return {};
}

inline Json group(qint64 id, const std::string &title, qint64 userId = 1001)
{
    return {{"id", id}, {"title", title}, {"user_id", userId}};
}

// A service answer: "ret" and "msg", and whatever else it carries.
inline QByteArray answer(qint64 ret, const std::string &msg, Json extra = Json::object())
{
    Json reply = {{"ret", ret}, {"msg", msg}};
    reply.update(extra);
    return QByteArray::fromStdString(reply.dump());
}

// A successful answer listing these objects under "result", as the list methods answer.
inline QByteArray listAnswer(const QList<Json> &objects)
{
    Json result = Json::array();
    for (const Json &object : objects)
        result.push_back(object);
    return answer(0, "ok", {{"result", result}});
}
