#include "servicecall.h"

#include "accountcalls.h"
#include "devicecalls.h"
#include "groupcalls.h"
#include "locationcalls.h"
#include "messagecalls.h"
#include "recordingcalls.h"

namespace ServiceCall {

QList<Method> contract()
{
    QList<Method> methods;
    for (const QList<Method> &area :
         {AccountCalls::methods(), DeviceCalls::methods(), GroupCalls::methods(), LocationCalls::methods(),
          MessageCalls::methods(), RecordingCalls::methods()})
        methods.append(area);
    return methods;
}

void send(const Method &method, const Params &params, QObject *receiver, EnvelopeCallback done)
{
    Q_ASSERT(method.form == Form::Get);
    Manager::getURL(Manager::GET_API_URL(QLatin1String(method.name), params), receiver, std::move(done));
}

void send(const Method &method, const Params &params, const PostBody &body, QObject *receiver,
          EnvelopeCallback done)
{
    Q_ASSERT(method.form ==
             (std::holds_alternative<QList<qint64>>(body) ? Form::PostIntegerList : Form::PostJsonText));
    Manager::postURL(Manager::GET_API_URL(QLatin1String(method.name), params), body, receiver,
                     std::move(done));
}

Answer<> answerOf(const Envelope &rsp)
{
    return {rsp.ret(), rsp.msg()};
}

} // namespace ServiceCall
