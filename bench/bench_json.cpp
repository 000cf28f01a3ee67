#include "request.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype replyBound = 8 * 1024 * 1024; // the largest service reply read

// An integer beyond 64 bits at the front sends the whole reply to the general parser.
QByteArray onPath(const QByteArray &value, bool general)
{
    return "{\"ret\":0," + QByteArray(general ? "\"n\":18446744073709551616," : "") + "\"result\":" + value +
           '}';
}

// One object of `members` members, "k0":0,"k1":1,...
QByteArray wideObject(qsizetype members)
{
    QByteArray text = "{";
    text.reserve(members * 16);
    for (qsizetype i = 0; i < members; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + '}';
}

// An array of copies of `element` filling about `bytes`.
QByteArray filled(const QByteArray &element, qsizetype bytes)
{
    QByteArray text = "[";
    text.reserve(bytes + element.size() + 2);
    while (text.size() + element.size() + 2 < bytes)
        text += element + ',';
    text += element;
    return text + ']';
}

// Nesting as deep as a reply may go, repeated until the bound is filled.
QByteArray deepNesting(qsizetype bytes)
{
    const QByteArray one = QByteArray(1000, '[') + "1" + QByteArray(1000, ']');
    return filled(one, bytes);
}

// Widest member names: a reply bound full of one object.
QByteArray boundWide(qsizetype bytes)
{
    return wideObject(bytes / 15);
}

void read(benchmark::State &state, const QByteArray &body)
{
    for (auto _ : state) {
        // Parsing and freeing: both happen on the UI thread.
        std::optional<Json> json = Request::parseJson(body);
        if (!json)
            state.SkipWithError("reply did not read");
        benchmark::DoNotOptimize(json);
    }
    state.counters["MB"] = double(body.size()) / 1e6;
}

// 200,000 members in one object, about 3 MB.
void wideReply(benchmark::State &state)
{
    read(state, onPath(wideObject(200'000), state.range(0)));
}
BENCHMARK(wideReply)->ArgName("generalPath")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Replies as large as the bound allows, in the shapes that cost most per byte.
void boundReply(benchmark::State &state)
{
    const bool general = state.range(1);
    QByteArray value;
    switch (state.range(0)) {
    case 0:
        value = boundWide(replyBound - 64);
        break;
    case 1:
        value = deepNesting(replyBound - 64);
        break;
    case 2:
        value = filled("{}", replyBound - 64);
        break;
    case 3:
        value = filled("[]", replyBound - 64);
        break;
    case 4:
        value = filled("\"a\"", replyBound - 64);
        break;
    case 5:
        value = filled("{\"a\":1,\"a\":2}", replyBound - 64);
        break;
    }
    static const char *const shapes[] = {"one wide object", "nested 1,000 deep", "empty objects",
                                         "empty arrays",    "short texts",       "repeated members"};
    state.SetLabel(shapes[state.range(0)]);
    read(state, onPath(value, general));
}
BENCHMARK(boundReply)
    ->ArgNames({"shape", "generalPath"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
