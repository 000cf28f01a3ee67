#pragma once

#include "manager.h"
#include "simserver.h"

#include <QStringList>
#include <QTest>

#include <algorithm>

// The local service as the suites drive it: a method made to answer as a case needs, a request of
// the test's own as the marker that what the console sent before has arrived, and the console's
// log of the answers it has read.
namespace LocalService {

// The method answers with this body from now on (or the next `times` calls), after the delay.
inline void answerWith(Sim::Server &server, const QString &method, const QByteArray &body, int delayMs = 0,
                       int times = -1)
{
    server.setFault(method, {.body = body, .delayMs = delayMs, .times = times});
}

// A request sent now through the console's client and answered: whatever the console sent
// before it has reached the service. The marker address answers whatever faults are set.
inline void roundTrip(const Sim::Server &server)
{
    bool answered = false;
    QObject receiver;
    Manager::getURL(server.origin() + QStringLiteral("/marker"), &receiver,
                    [&](const Envelope &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
}

// The console logs each answer it reads just before its caller hears it, so a count of these
// lines tells when an answer that changes nothing on screen has been handled, however busy the
// machine.
class AnswerLog
{
public:
    // Once per suite, before the console starts.
    static void install() { previous() = qInstallMessageHandler(&keep); }

    // The answers read so far for a service method or an address's path.
    static int read(const QString &methodOrPath)
    {
        return int(std::count_if(lines().cbegin(), lines().cend(), [&](const QString &line) {
            return line.split(u' ').contains(methodOrPath);
        }));
    }

private:
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "kestrel.net") == 0)
            lines().append(message);
        if (previous())
            previous()(type, context, message);
    }
};

} // namespace LocalService
