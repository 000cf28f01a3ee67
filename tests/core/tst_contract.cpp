/*
 * Runs the client's service calls against a local server owned by the test and checks that both
 * sides agree on method names, request forms and the reading of answers. await turns a call that
 * answers through a callback into a plain return value by running the event loop, and calls()
 * wraps the typed calls in one common signature so that a loop can run them. initTestCase starts
 * the server, points the client at it and signs in once; the slots share that server and that
 * session. Before each slot or data row, init drops prepared answers and recorded requests. A test
 * therefore prepares its answer first, makes the call, and then looks at the result or at what the
 * server recorded.
 */
#include "accountcalls.h"
#include "common.h"
#include "devicecalls.h"
#include "groupcalls.h"
#include "locationcalls.h"
#include "messagecalls.h"
#include "messages.h"
#include "recordingcalls.h"
#include "signin.h"
#include "simserver.h"

#include <QSet>
#include <QTest>

namespace {

// Runs one call and waits for its answer; nothing when it never came.
template <typename Value>
std::optional<Answer<Value>> await(const std::function<void(QObject *, Done<Value>)> &start)
{
    // The receiver ends with this function, and so does the variable the callback writes to. After
    // a timeout the call may still be under way, so it must not answer once its receiver is gone.
    QObject receiver;
    // There are two levels of absence: empty here means that the callback did not come, while an
    // Answer with an empty value means that the service answered without a usable payload.
    std::optional<Answer<Value>> answer;
    start(&receiver, [&](const Answer<Value> &got) { answer = got; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
    // The result of the wait can be dropped because the optional says the same: it is still empty
    // when 5000 ms have passed.
    return answer;
}

// One typed call, run with its answer reduced to success or failure.
struct Call
{
    // The method name expected in the request. As a plain C string it also serves directly as the
    // message of QVERIFY2.
    const char *method;
    // Has the signature that await takes for a call without payload, so an entry can be handed
    // over as it is.
    std::function<void(QObject *, Done<>)> start;
};

// Wraps a callback that wants the bare status so that it fits a call with a payload. Value appears
// in the result type alone and cannot be deduced, so each use has to name it, as in
// status<QString>(d).
template <typename Value> std::function<void(const Answer<Value> &)> status(Done<> done)
{
    // The callback is moved into the closure, since the parameter is gone by the time the answer
    // arrives.
    return [done = std::move(done)](const Answer<Value> &answer) { done(answer); };
}

// Every call the client has, with arguments of the demo account's data.
const QList<Call> &calls()
{
    // Built on first use and returned by reference afterwards. Calls without a payload get d
    // directly, the others get it through status with their payload type. Some entries name group
    // 501 after delGroup has been called on it; they still succeed because the test that runs the
    // list prepares one and the same answer for the methods.
    static const QList<Call> all = {
        {"getStateInfo",
         [](QObject *r, Done<> d) { AccountCalls::getStateInfo(r, status<AccountCalls::StateInfo>(d)); }},
        {"modifyAccountName",
         [](QObject *r, Done<> d) { AccountCalls::modifyAccountName("Night Desk", r, d); }},
        {"modifySelfPwd", [](QObject *r, Done<> d) { AccountCalls::modifySelfPwd("old", "new", r, d); }},
        {"getUserDeviceList",
         [](QObject *r, Done<> d) {
             DeviceCalls::getUserDeviceList(0, {20001, 20002}, r, status<DeviceCalls::DevicePage>(d));
         }},
        {"setBroadcastPrivil", [](QObject *r, Done<> d) { DeviceCalls::setBroadcastPrivil(20001, 1, r, d); }},
        {"addDevice",
         [](QObject *r, Done<> d) {
             DeviceCalls::addDevice("864731040030011", {501, 503}, r, d);
         }},
        {"getDevice",
         [](QObject *r, Done<> d) { DeviceCalls::getDevice("864731040020011", r, status<POC_DEVICE>(d)); }},
        {"modifyDeviceName",
         [](QObject *r, Done<> d) { DeviceCalls::modifyDeviceName(20001, "Gate", r, d); }},
        {"sendDeviceCmd", [](QObject *r, Done<> d) { DeviceCalls::sendDeviceCmd(20001, "RESET", r, d); }},
        {"delDevice", [](QObject *r, Done<> d) { DeviceCalls::delDevice(20001, r, d); }},
        {"getDevGroupList",
         [](QObject *r, Done<> d) {
             DeviceCalls::getDevGroupList(20001, r, status<DeviceCalls::DeviceGroups>(d));
         }},
        {"updateDevGroup",
         [](QObject *r, Done<> d) { DeviceCalls::updateDevGroup(20001, {501}, {502}, r, d); }},
        {"getUserGroupList",
         [](QObject *r, Done<> d) { GroupCalls::getUserGroupList(r, status<QList<GROUP>>(d)); }},
        {"verifyGroupiCode",
         [](QObject *r, Done<> d) {
             GroupCalls::verifyGroupiCode("ABC", r, status<GroupCalls::SharedGroup>(d));
         }},
        {"addGroup", [](QObject *r, Done<> d) { GroupCalls::addGroup("Night", "2", r, d); }},
        {"getPocDeviceListInGroup",
         [](QObject *r, Done<> d) {
             // The member type is a template argument that must match the list type given to
             // status, or the callback does not fit.
             GroupCalls::getPocDeviceListInGroup<POC_DEVICE>(501, std::nullopt, r,
                                                             status<QList<POC_DEVICE>>(d));
         }},
        {"setMemberPrivilInGroup",
         [](QObject *r, Done<> d) { GroupCalls::setMemberPrivilInGroup(501, 20007, 0x92, r, d); }},
        {"modifyGroupMember",
         [](QObject *r, Done<> d) {
             GroupCalls::modifyGroupMember(501, {20002, 20003}, "add", r, d);
         }},
        {"modifyGroupName", [](QObject *r, Done<> d) { GroupCalls::modifyGroupName(501, "Patrol 2", r, d); }},
        {"delGroup", [](QObject *r, Done<> d) { GroupCalls::delGroup(501, r, d); }},
        {"remind", [](QObject *r, Done<> d) { GroupCalls::remind(501, r, d); }},
        {"genGroupInvitationCode",
         [](QObject *r, Done<> d) { GroupCalls::genGroupInvitationCode(501, r, status<QString>(d)); }},
        {"modifyGroupMemberWithShare",
         [](QObject *r, Done<> d) { GroupCalls::modifyGroupMemberWithShare(601, {20002}, "ABC", r, d); }},
        {"getGroupCellLocation",
         [](QObject *r, Done<> d) {
             LocationCalls::getGroupCellLocation(501, r, status<QList<CellLocation>>(d));
         }},
        {"getDeviceLatLng",
         [](QObject *r, Done<> d) {
             LocationCalls::getDeviceLatLng(20001, r, status<LocationCalls::CellPosition>(d));
         }},
        {"getRealLocation",
         [](QObject *r, Done<> d) { LocationCalls::getRealLocation(20001, r, status<QString>(d)); }},
        {"getTracker",
         [](QObject *r, Done<> d) { LocationCalls::getTracker(20001, "2025-08-03", r, status<QString>(d)); }},
        {"sendText",
         [](QObject *r, Done<> d) {
             MessageCalls::sendText("Report in", "", "60", {20001}, {501}, r,
                                    status<MessageCalls::SentText>(d));
         }},
        {"getMsgHistory",
         [](QObject *r, Done<> d) {
             MessageCalls::getMsgHistory(0, r, status<MessageCalls::MessagePage>(d));
         }},
        {"getMsgHistoryDetail",
         [](QObject *r, Done<> d) {
             MessageCalls::getMsgHistoryDetail(1, r, status<QList<MSG_HISTORY_DETAIL>>(d));
         }},
        {"getRecordFileList2",
         [](QObject *r, Done<> d) {
             RecordingCalls::getRecordFileList2("2025-08-03", r, status<RecordingCalls::RecordingDay>(d));
         }},
    };
    return all;
}

// Translates the client's request form into the server's kind of body. The switch has no default,
// so a compiler can warn about a form that was added but not handled; such a form yields nullopt,
// which equals no kind of body and so fails the contract check.
std::optional<Sim::Body> bodyOf(ServiceCall::Form form)
{
    switch (form) {
    case ServiceCall::Form::Get:
        return Sim::Body::None;
    case ServiceCall::Form::PostJsonText:
        return Sim::Body::JsonText;
    case ServiceCall::Form::PostIntegerList:
        return Sim::Body::IntegerList;
    }
    return std::nullopt;
}

} // namespace

// The client's calls and the local service's method table, one to one: a call the service does
// not serve, a method left without a call, or a call that sends another method's name or a
// request in another form fails here rather than on a page.
class TestContract : public QObject
{
    Q_OBJECT

    Sim::Server m_server;

    // An answer of the service as the method's stand-in.
    void answerWith(const char *method, const QByteArray &body)
    {
        // Sets the body alone and leaves the other settings of the fault at their defaults. It
        // stays in force for this method until the faults are cleared.
        m_server.setFault(QLatin1String(method), {.body = body});
    }

private Q_SLOTS:
    // Runs once before the other slots, and a failure here makes Qt Test skip them. The order
    // counts: the server listens before its address is passed on, and the sign-in comes last
    // because it goes to that address.
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        Manager::useService(m_server.origin());
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        QObject receiver;
        // Empty until the callback has run, so a missing answer and a refused sign-in fail at
        // different checks.
        std::optional<bool> signedIn;
        SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), &receiver,
                      [&](const Envelope &rsp) { signedIn = rsp.isSuccess(); });
        QTRY_VERIFY(signedIn.has_value());
        QVERIFY(*signedIn);
    }

    // Qt Test calls this before each slot and each data row. Without it, an answer prepared for
    // everyMethod would carry over into the next test, and the sign-in would still be among the
    // recorded requests.
    void init()
    {
        m_server.clearFaults();
        m_server.clearRequests();
    }

    // Goes through the contract once, checking for duplicates and comparing forms, then compares
    // the collected names with the server's own list. That last step catches a method that just
    // one side knows.
    void contractIsWhatTheServiceServes()
    {
        QStringList names;
        for (const ServiceCall::Method &method : ServiceCall::contract()) {
            const QString name = QLatin1String(method.name);
            // Checked before the name is added, as it would otherwise find itself.
            QVERIFY2(!names.contains(name), qPrintable(name + QStringLiteral(" is listed twice")));
            names.append(name);
            QVERIFY2(m_server.bodyOf(name) == bodyOf(method.form),
                     qPrintable(name + QStringLiteral(" is sent in another form")));
        }
        // Lists are compared position by position, so the contract may be in any order but the
        // server's list has to arrive sorted.
        names.sort();
        QCOMPARE(names, m_server.methods());
    }

    // Every method has a call below, and each call reaches its own method in its form: the service
    // refuses any other verb or body before the stand-in answer.
    void everyCallSendsItsMethod()
    {
        // Sets ignore order and repetition, so a method may have several entries in calls() while
        // a missing or surplus name still shows.
        QSet<QString> called;
        for (const Call &call : calls())
            called.insert(QLatin1String(call.method));
        QSet<QString> listed;
        for (const ServiceCall::Method &method : ServiceCall::contract())
            listed.insert(QLatin1String(method.name));
        QCOMPARE(called, listed);

        // The answer holds no payload. That is enough, because status passes on success or failure
        // and drops the rest.
        m_server.setFault(QLatin1String(Sim::everyMethod),
                          {.body = QByteArray(R"({"ret":0,"msg":"stand-in"})")});
        for (const Call &call : calls()) {
            // Cleared for each call, so that the count of one below proves that this call sent a
            // single request.
            m_server.clearRequests();
            const std::optional<Answer<>> answer = await<void>(call.start);
            // An empty optional means that no answer came in time; a refusal is reported by the
            // next check, together with the service's message.
            QVERIFY2(answer, call.method);
            QVERIFY2(answer->isSuccess(),
                     qPrintable(QLatin1String(call.method) + QStringLiteral(": ") + answer->msg));
            const QList<Sim::Request> requests = m_server.requests();
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.first().method, QLatin1String(call.method));
        }
    }

    // What the pages see of an answer: numbers that come as texts, lists the service leaves out,
    // and payloads that do not read.
    void answersReadAsThePagesNeedThem()
    {
        answerWith("getStateInfo", R"({"ret":"0","dcount":"12","gcount":3})");
        // The callback is passed on as it is, not through status, so the payload reaches the test.
        const auto state = await<AccountCalls::StateInfo>(
            [](QObject *r, auto done) { AccountCalls::getStateInfo(r, done); });
        // Both levels are checked before anything is dereferenced: the answer came, and its
        // payload could be read.
        QVERIFY(state && state->value);
        QCOMPARE(state->value->dcount, qint64(12));
        QCOMPARE(state->value->gcount, qint64(3));
        // The answer has no online member, and the missing number reads as 0 rather than making
        // the payload unreadable.
        QCOMPARE(state->value->online, qint64(0));

        // Has no device list at all, which must read as an empty list. The page count comes as a
        // text and the index as a number, and both must end up as integers.
        answerWith("getUserDeviceList", R"({"ret":0,"page":"3","pageIdx":1})");
        const auto page = await<DeviceCalls::DevicePage>(
            [](QObject *r, auto done) { DeviceCalls::getUserDeviceList(1, {}, r, done); });
        QVERIFY(page && page->value);
        QVERIFY(page->value->devices.isEmpty());
        QCOMPARE(page->value->page, qint64(3));
        QCOMPARE(page->value->pageIdx, qint64(1));

        // One malformed member makes the whole list unreadable, not half-read.
        answerWith("getUserGroupList", R"({"ret":0,"result":[{"id":501,"title":"A"},{"id":1.5}]})");
        const auto groups =
            await<QList<GROUP>>([](QObject *r, auto done) { GroupCalls::getUserGroupList(r, done); });
        // The service reported success, yet there is no value, because the id 1.5 is not an
        // integer. Callers thus have to test the value as well as the status.
        QVERIFY(groups && groups->isSuccess());
        QVERIFY(!groups->value);

        // A refusal carries no payload, whatever it holds.
        answerWith("genGroupInvitationCode", R"({"ret":1,"msg":"Group not found","code":"ABCDEF"})");
        const auto code =
            await<QString>([](QObject *r, auto done) { GroupCalls::genGroupInvitationCode(501, r, done); });
        QVERIFY(code && !code->value);
        // The code and message of the refusal must survive even though the payload is dropped, as
        // they tell the reason.
        QCOMPARE(code->ret, std::optional<qint64>(1));
        QCOMPARE(code->msg, QStringLiteral("Group not found"));
    }

    // The account addresses: every value arrives as typed, the password as its digest.
    void accountAddressesCarryEveryValue()
    {
        // The account calls below take the address as an argument, so it is passed to them
        // explicitly.
        const QString origin = m_server.origin();
        // Just the arrival of an answer is checked, not its success; the subject is the query that
        // the server recorded.
        QVERIFY(await<void>([&](QObject *r, Done<> done) {
            AccountCalls::regUser(origin, QStringLiteral("ops+night@example.com"), QStringLiteral("a&b=c"),
                                  QStringLiteral("CN"), -3, QStringLiteral("Desk #1"), r, done);
        }));
        const Sim::Request reg = m_server.lastRequest(QStringLiteral("/regUser.php"));
        // The values hold characters with a meaning in a URL: a raw + can be read as a space, &
        // would start a new parameter and # would cut off the rest. They come back unchanged if
        // the client escapes them. The digest is taken from the password as typed, before any
        // escaping.
        const QList<QPair<QString, QString>> regQuery = {
            {QStringLiteral("username"), QStringLiteral("ops+night@example.com")},
            {QStringLiteral("pwd"), Common::Md5(QStringLiteral("a&b=c"))},
            {QStringLiteral("country"), QStringLiteral("CN")},
            {QStringLiteral("timezone"), QStringLiteral("-3")},
            {QStringLiteral("name"), QStringLiteral("Desk #1")},
            {QStringLiteral("mp"), QStringLiteral("1")}};
        // These are lists of pairs, so the order of the parameters is compared along with their
        // values.
        QCOMPARE(reg.query, regQuery);
        // The interface locale is en_US here, yet zh is expected, so the header of this
        // registration does not follow the interface language.
        QCOMPARE(reg.headers.value(QStringLiteral("acclang")), QStringLiteral("zh"));

        QVERIFY(await<void>([&](QObject *r, Done<> done) {
            AccountCalls::resetPwdViaEmail(origin, QStringLiteral("ops+night@example.com"),
                                           QStringLiteral("f&1"), r, done);
        }));
        // Sent raw, f&1 would arrive as finger=f followed by a separate parameter named 1.
        const QList<QPair<QString, QString>> resetQuery = {
            {QStringLiteral("acctname"), QStringLiteral("ops+night@example.com")},
            {QStringLiteral("finger"), QStringLiteral("f&1")}};
        QCOMPARE(m_server.lastRequest(QStringLiteral("/resetPwdViaEmail")).query, resetQuery);
    }

    // The data column holds raw JSON, quotes included, so that a row can supply null as well as a
    // text.
    void cellPositionsRead_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("place");
        using State = LocationCalls::CellPosition::State;
        QTest::newRow("not ready") << QByteArray(R"("")") << int(State::NotReady) << QString();
        QTest::newRow("no text") << QByteArray("null") << int(State::NotReady) << QString();
        // The fields are separated by |, and the third is the place. A fourth field is allowed and
        // does not change the result.
        QTest::newRow("place and cell")
            << QByteArray(R"("22.54|114.05|Futian|460")") << int(State::Located) << QStringLiteral("Futian");
        // Without a third field there is no place, and the answer counts as unreadable instead of
        // located with an empty place.
        QTest::newRow("two fields") << QByteArray(R"("22.54|114.05")") << int(State::Unreadable) << QString();
        // Has three fields, but 22,54 uses a comma and is not a decimal number, so the count of
        // fields alone does not decide.
        QTest::newRow("not a decimal")
            << QByteArray(R"("22,54|114.05|Futian")") << int(State::Unreadable) << QString();
    }

    void cellPositionsRead()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, state);
        QFETCH(QString, place);
        // The row's JSON is inserted as it stands: null gives {"ret":0,"data":null}, and a text
        // brings its own quotes.
        answerWith("getDeviceLatLng", R"({"ret":0,"data":)" + data + "}");
        const auto answer = await<LocationCalls::CellPosition>(
            [](QObject *r, auto done) { LocationCalls::getDeviceLatLng(20001, r, done); });
        // A value is expected in each row, even for unreadable text. The state inside it carries
        // the problem, unlike the group list above, where the value itself is missing.
        QVERIFY(answer && answer->value);
        QCOMPARE(int(answer->value->state), state);
        QCOMPARE(answer->value->place, place);
    }
};

// The application object created here provides the event loop in which await and QTRY_VERIFY wait
// for network answers.
QTEST_GUILESS_MAIN(TestContract)
#include "tst_contract.moc"
