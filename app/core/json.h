#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Member order matters when the console writes JSON bodies, so every JSON value keeps it.
using Json = nlohmann::ordered_json;

namespace JsonReading {

// Fills one object member by member as a reader meets them. A repeated name keeps its first place
// and takes the later value. Names are found by hash once the object grows past a few members,
// since the object's own lookup is a linear search: a wide object would cost quadratic time.
class ObjectBuilder
{
public:
    explicit ObjectBuilder(Json &object, std::size_t expectedMembers = 0);

    // Where the value of the member named `name` goes.
    Json &member(std::string_view name);

private:
    struct Slot
    {
        std::size_t hash = 0;
        std::size_t place = 0; // the member's index + 1; 0 for an empty slot
    };

    Json::object_t::value_type &field(std::size_t index) const;
    void resize(std::size_t size);

    Json::object_t *m_fields;
    std::size_t m_expected;
    std::size_t m_seed;
    // Open addressing over the members' places, with a per-process seed so that a service cannot
    // choose names that all land on one slot.
    std::vector<Slot> m_slots;
};

// The general parser under a nesting limit, objects filled through ObjectBuilder. Takes what the
// library's parser takes (integers beyond 64 bits read as floating point); nothing when the text
// does not parse or nests deeper than maxDepth.
std::optional<Json> parse(std::string_view text, int maxDepth);

} // namespace JsonReading
