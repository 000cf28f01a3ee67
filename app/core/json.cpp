#include "json.h"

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
        if (m_frames.size() >= m_maxDepth)
            return false;
        Json *object = placed(Json::object());
        m_frames.push_back({object, JsonReading::ObjectBuilder(*object), nullptr});
        return true;
    }

    bool key(string_t &name)
    {
        Frame &frame = m_frames.back();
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

ObjectBuilder::ObjectBuilder(Json &object, std::size_t expectedMembers)
    : m_fields(&object.get_ref<Json::object_t &>())
{
    m_fields->reserve(expectedMembers);
}

Json &ObjectBuilder::member(std::string_view name)
{
    Json::object_t &fields = *m_fields;
    if (fields.size() < linearMembers) {
        for (auto &field : fields) {
            if (field.first == name)
                return field.second;
        }
        fields.emplace_back(std::string(name), nullptr);
        if (fields.size() == linearMembers) {
            m_index.reserve(linearMembers * 4);
            for (std::size_t i = 0; i < fields.size(); ++i)
                m_index.emplace(fields.begin()[std::ptrdiff_t(i)].first, i);
        }
        return fields.back().second;
    }
    const auto [known, added] = m_index.try_emplace(std::string(name), fields.size());
    if (!added)
        // The object's own [] looks up by name; this is the member's place.
        return fields.begin()[std::ptrdiff_t(known->second)].second;
    fields.emplace_back(known->first, nullptr);
    return fields.back().second;
}

std::optional<Json> parse(std::string_view text, int maxDepth)
{
    Builder builder(maxDepth);
    try {
        if (!Json::sax_parse(text.begin(), text.end(), &builder))
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return std::move(builder.result);
}

} // namespace JsonReading
