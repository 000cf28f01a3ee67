/*
 * Builds JSON objects with working defaults, which tests then change. The setters return the
 * builder itself, so calls chain, and the conversion to Json hands over a copy at the end.
 */
#pragma once

#include "json.h"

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
