#pragma once

#include "envelope.h"
#include "manager.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What a typed call of the service hands its caller: the envelope's "ret" and "msg" and, for a
// method with a payload, that payload read into records. Pages see nothing else of an answer.
template <typename Value = void> struct Answer;

template <> struct Answer<void>
{
    std::optional<qint64> ret; // nothing when missing or not a number
    QString msg;

    bool isSuccess() const { return ret == 0; }
};

template <typename Value> struct Answer : Answer<void>
{
    // Only on success, and only when the payload reads as the call says.
    std::optional<Value> value;
};

// Runs only while the receiver the call was given lives.
template <typename Value = void> using Done = std::function<void(const Answer<Value> &)>;

// What the typed calls (AccountCalls, DeviceCalls, GroupCalls, LocationCalls, MessageCalls,
// RecordingCalls) share: the contract's method table and the way to send one of its methods.
namespace ServiceCall {

// How a method's request goes: a GET with everything in the address, or a POST with a body.
enum class Form
{
    Get,
    PostJsonText,   // a JSON text or map, as application/json
    PostIntegerList // "[1, 2]", with no content type
};

struct Method
{
    const char *name;
    Form form;
};

// Every service method the console calls, each once, with the form it is sent in.
QList<Method> contract();

// Sends a GET method, or a POST method with its body, through Manager's operations.
void send(const Method &method, const Params &params, QObject *receiver, EnvelopeCallback done);
void send(const Method &method, const Params &params, const PostBody &body, QObject *receiver,
          EnvelopeCallback done);

Answer<> answerOf(const Envelope &rsp);

// The answer with its payload; read runs on success only and gives nothing for a payload that
// does not read.
template <typename Value, typename Read> Answer<Value> answerOf(const Envelope &rsp, const Read &read)
{
    Answer<Value> answer;
    static_cast<Answer<> &>(answer) = answerOf(rsp);
    if (answer.isSuccess())
        answer.value = read(rsp);
    return answer;
}

inline EnvelopeCallback deliver(Done<> done)
{
    return [done = std::move(done)](const Envelope &rsp) { done(answerOf(rsp)); };
}

template <typename Value, typename Read> EnvelopeCallback deliver(Done<Value> done, Read read)
{
    return [done = std::move(done), read = std::move(read)](const Envelope &rsp) {
        done(answerOf<Value>(rsp, read));
    };
}

} // namespace ServiceCall
