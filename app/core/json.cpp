/*
 * Turns JSON text into an order-keeping Json value without recursion of its own: the library's
 * parser reports events, and a stack of open containers says where the next value belongs. Each
 * value is written straight into its parent, so closing a container only drops its frame. Objects
 * are filled by name through a builder that scans while the object is small and then switches to a
 * hash table of member positions. An event that returns false ends the parse, and the caller then
 * gets no value at all.
 */
#include "json.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace {

// Up to this many members a linear search is cheaper than keeping a hash of the names.
constexpr std::size_t linearMembers = 16;

// Builds the value from the library parser's events, as its own builder does, except that members
// go through ObjectBuilder and nesting deeper than the limit stops the parse.
class Builder
{
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Builder(int maxDepth) : m_maxDepth(std::size_t(maxDepth)) {}

    Json result;

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const string_t &) { return place(value); }
    bool string(string_t &value) { return place(std::move(value)); }
    bool binary(binary_t &value) { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t)
    {
        // Counts the containers already open, so with a limit of 1 "[1]" is read and "[[1]]" is
        // refused, while a limit of 0 admits only bare scalars.
        if (m_frames.size() >= m_maxDepth)
            return false;
        // Must come before the push: placed() looks at the top frame, which here still has to be
        // the parent.
        Json *object = placed(Json::object());
        m_frames.push_back({object, JsonReading::ObjectBuilder(*object), nullptr});
        return true;
    }

    bool key(string_t &name)
    {
        Frame &frame = m_frames.back();
        // For a repeated name this is the slot of the earlier member, so the value that follows
        // overwrites it in its first place.
        frame.slot = &frame.members->member(name);
        return true;
    }

    bool end_object()
    {
        m_frames.pop_back();
        return true;
    }

    bool start_array(std::size_t)
    {
        if (m_frames.size() >= m_maxDepth)
            return false;
        m_frames.push_back({placed(Json::array()), std::nullopt, nullptr});
        return true;
    }

    bool end_array()
    {
        m_frames.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct Frame
    {
        // Points into the parent's storage. It stays valid because the parent gains no element or
        // member until this frame is popped.
        Json *value;
        std::optional<JsonReading::ObjectBuilder> members; // objects only
        Json *slot;                                        // the current member's value
    };

    template <typename Value> bool place(Value &&value)
    {
        placed(std::forward<Value>(value));
        return true;
    }

    template <typename Value> Json *placed(Value &&value)
    {
        // No open container means this is the top-level value.
        if (m_frames.empty()) {
            result = Json(std::forward<Value>(value));
            return &result;
        }
        Frame &frame = m_frames.back();
        if (!frame.members) {
            auto &items = frame.value->get_ref<Json::array_t &>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *frame.slot = Json(std::forward<Value>(value));
        return frame.slot;
    }

    std::size_t m_maxDepth;
    std::vector<Frame> m_frames;
};

} // namespace

namespace JsonReading {

// Keeps a pointer into the object, which must outlive the builder and stay an object; get_ref
// throws for any other type.
ObjectBuilder::ObjectBuilder(Json &object, std::size_t expectedMembers)
    : m_fields(&object.get_ref<Json::object_t &>()), m_expected(expectedMembers),
      m_seed(QHashSeed::globalSeed())
{
    m_fields->reserve(expectedMembers);
}

Json::object_t::value_type &ObjectBuilder::field(std::size_t index) const
{
    // The object's own [] looks up by name; this is the member's place.
    return m_fields->begin()[std::ptrdiff_t(index)];
}

// Size must be a power of two, for the mask, and exceed the number of members, or the probing
// would find no free slot. Stored hashes are reused, and names need no comparing since they are
// already distinct.
void ObjectBuilder::resize(std::size_t size)
{
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    const std::size_t mask = size - 1;
    for (const Slot &slot : old) {
        if (!slot.place)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].place)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

// The reference holds only until the next new member, which may move the others.
Json &ObjectBuilder::member(std::string_view name)
{
    Json::object_t &fields = *m_fields;
    if (m_slots.empty()) {
        for (auto &existing : fields) {
            if (existing.first == name)
                return existing.second;
        }
        // Appends without the container's own duplicate check, so it is right only after the
        // search above found nothing.
        fields.emplace_back(std::string(name), nullptr);
        if (fields.size() < linearMembers)
            return fields.back().second;
        // From here on the names are found by hash: the members so far are placed in a table.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string &known = field(i).first;
            // Only a packed list at this point; resize() then spreads the entries to the slots
            // their hashes call for.
            m_slots.push_back({qHash(QByteArrayView(known.data(), qsizetype(known.size())), m_seed), i + 1});
        }
        // At the sixteenth member with no larger expectation this gives 32 slots; an expected 100
        // gives 200, rounded up to 256.
        resize(std::bit_ceil(std::max(m_expected, linearMembers) * 2));
        return fields.back().second;
    }
    const std::size_t hash = qHash(QByteArrayView(name.data(), qsizetype(name.size())), m_seed);
    // Keeps at least half the slots empty, so the loop below always ends. With 16 members in 32
    // slots, 17 * 2 = 34 exceeds 32 and the table grows to 64.
    if ((fields.size() + 1) * 2 > m_slots.size())
        resize(m_slots.size() * 2);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (!slot.place) {
            // Taken before the append, so size + 1 is the new member's index plus one.
            slot = {hash, fields.size() + 1};
            fields.emplace_back(std::string(name), nullptr);
            return fields.back().second;
        }
        // Different names can share a hash, so the name decides; comparing hashes first spares
        // most string comparisons.
        if (slot.hash == hash && field(slot.place - 1).first == name)
            return field(slot.place - 1).second;
    }
}

std::optional<Json> parse(std::string_view text, int maxDepth)
{
    Builder builder(maxDepth);
    // Exceptions, running out of memory included, end as no value, like a syntax error.
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return std::move(builder.result);
}

} // namespace JsonReading
