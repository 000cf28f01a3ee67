#include "groupcalls.h"

#include "conv.h"

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method getUserGroupList{"getUserGroupList", Form::Get};
constexpr ServiceCall::Method verifyGroupiCode{"verifyGroupiCode", Form::Get};
constexpr ServiceCall::Method addGroup{"addGroup", Form::Get};
constexpr ServiceCall::Method getPocDeviceListInGroup{"getPocDeviceListInGroup", Form::Get};
constexpr ServiceCall::Method setMemberPrivilInGroup{"setMemberPrivilInGroup", Form::Get};
constexpr ServiceCall::Method modifyGroupMember{"modifyGroupMember", Form::Get};
constexpr ServiceCall::Method modifyGroupName{"modifyGroupName", Form::Get};
constexpr ServiceCall::Method delGroup{"delGroup", Form::Get};
constexpr ServiceCall::Method remind{"remind", Form::Get};
constexpr ServiceCall::Method genGroupInvitationCode{"genGroupInvitationCode", Form::Get};
constexpr ServiceCall::Method modifyGroupMemberWithShare{"modifyGroupMemberWithShare", Form::Get};
} // namespace Methods

} // namespace

namespace GroupCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::getUserGroupList,
            Methods::verifyGroupiCode,
            Methods::addGroup,
            Methods::getPocDeviceListInGroup,
            Methods::setMemberPrivilInGroup,
            Methods::modifyGroupMember,
            Methods::modifyGroupName,
            Methods::delGroup,
            Methods::remind,
            Methods::genGroupInvitationCode,
            Methods::modifyGroupMemberWithShare};
}

void getUserGroupList(QObject *receiver, Done<QList<GROUP>> done)
{
    ServiceCall::send(Methods::getUserGroupList, {}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          return readRecords<GROUP>(rsp.resultList());
                      }));
}

void verifyGroupiCode(const QString &code, QObject *receiver, Done<SharedGroup> done)
{
    ServiceCall::send(Methods::verifyGroupiCode, {{QStringLiteral("code"), code}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          JsonReader reader(rsp.json());
                          SharedGroup group;
                          group.gid = reader.intVal("gid");
                          group.name = reader.text("name");
                          return std::optional<SharedGroup>(std::move(group));
                      }));
}

void addGroup(const QString &name, const QString &count, QObject *receiver, Done<> done)
{
    ServiceCall::send(
        Methods::addGroup,
        {{QStringLiteral("user_id"), 0}, {QStringLiteral("name"), name}, {QStringLiteral("count"), count}},
        receiver, ServiceCall::deliver(std::move(done)));
}

template <typename Member>
void getPocDeviceListInGroup(qint64 gid, const std::optional<QString> &token, QObject *receiver,
                             Done<QList<Member>> done)
{
    Params params{{QStringLiteral("gid"), gid}};
    if (token)
        params.append({QStringLiteral("token"), *token});
    ServiceCall::send(Methods::getPocDeviceListInGroup, params, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          return readOptionalRecords<Member>(rsp.resultList());
                      }));
}

template void getPocDeviceListInGroup<POC_DEVICE>(qint64, const std::optional<QString> &, QObject *,
                                                  Done<QList<POC_DEVICE>>);
template void getPocDeviceListInGroup<SIMPLE_DEVICE>(qint64, const std::optional<QString> &, QObject *,
                                                     Done<QList<SIMPLE_DEVICE>>);

void setMemberPrivilInGroup(qint64 gid, qint64 uid, qint64 privil, QObject *receiver, Done<> done)
{
    ServiceCall::send(
        Methods::setMemberPrivilInGroup,
        {{QStringLiteral("gid"), gid}, {QStringLiteral("uid"), uid}, {QStringLiteral("privil"), privil}},
        receiver, ServiceCall::deliver(std::move(done)));
}

void modifyGroupMember(qint64 gid, const QList<qint64> &uids, const QString &type, QObject *receiver,
                       Done<> done)
{
    ServiceCall::send(Methods::modifyGroupMember,
                      {{QStringLiteral("gid"), gid},
                       {QStringLiteral("ids"), Conv::joined(uids, u';')},
                       {QStringLiteral("type"), type}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

void modifyGroupName(qint64 gid, const QString &name, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::modifyGroupName, {{QStringLiteral("id"), gid}, {QStringLiteral("name"), name}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

void delGroup(qint64 gid, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::delGroup, {{QStringLiteral("gid"), gid}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void remind(qint64 gid, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::remind, {{QStringLiteral("gid"), gid}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void genGroupInvitationCode(qint64 gid, QObject *receiver, Done<QString> done)
{
    ServiceCall::send(
        Methods::genGroupInvitationCode, {{QStringLiteral("gid"), gid}}, receiver,
        ServiceCall::deliver(std::move(done), [](const Envelope &rsp) -> std::optional<QString> {
            const Json &code = rsp["code"];
            if (!code.is_string())
                return std::nullopt;
            return QString::fromStdString(code.get<std::string>());
        }));
}

void modifyGroupMemberWithShare(qint64 gid, const QList<qint64> &uids, const QString &token,
                                QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::modifyGroupMemberWithShare,
                      {{QStringLiteral("gid"), gid},
                       {QStringLiteral("ids"), Conv::joined(uids, u';')},
                       {QStringLiteral("type"), QStringLiteral("add")},
                       {QStringLiteral("token"), token}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

} // namespace GroupCalls
