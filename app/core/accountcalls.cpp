#include "accountcalls.h"

#include "common.h"
#include "conv.h"
#include "serviceorigin.h"

#include <QUrl>

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method getStateInfo{"getStateInfo", Form::Get};
constexpr ServiceCall::Method modifyAccountName{"modifyAccountName", Form::Get};
constexpr ServiceCall::Method modifySelfPwd{"modifySelfPwd", Form::Get};
} // namespace Methods

// Every key and value percent-encoded, so that no typed character adds a parameter.
QString accountAddress(const QString &origin, const QString &path, const Params &params)
{
    QString address = ServiceOrigin::apiBaseOf(origin) + path;
    QChar separator = u'?';
    for (const auto &[key, value] : params) {
        address += separator + QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(value.toText()));
        separator = u'&';
    }
    return address;
}

} // namespace

namespace AccountCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::getStateInfo, Methods::modifyAccountName, Methods::modifySelfPwd};
}

void getStateInfo(QObject *receiver, Done<StateInfo> done)
{
    ServiceCall::send(
        Methods::getStateInfo, {}, receiver, ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
            return std::optional<StateInfo>(
                {Conv::intVal(rsp["dcount"]), Conv::intVal(rsp["gcount"]), Conv::intVal(rsp["online"])});
        }));
}

void modifyAccountName(const QString &name, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::modifyAccountName, {{QStringLiteral("name"), name}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void modifySelfPwd(const QString &oldPassword, const QString &newPassword, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::modifySelfPwd,
                      {{QStringLiteral("oldpwd"), Common::Md5(oldPassword)},
                       {QStringLiteral("newpwd"), Common::Md5(newPassword)},
                       {QStringLiteral("mp"), 1}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

void regUser(const QString &origin, const QString &email, const QString &password, const QString &country,
             int timezone, const QString &name, QObject *receiver, Done<> done)
{
    const QString address = accountAddress(origin, QStringLiteral("/regUser.php"),
                                           {{QStringLiteral("username"), email},
                                            {QStringLiteral("pwd"), Common::Md5(password)},
                                            {QStringLiteral("country"), country},
                                            {QStringLiteral("timezone"), timezone},
                                            {QStringLiteral("name"), name},
                                            {QStringLiteral("mp"), 1}});
    const QString accLang = country == u"CN" ? QStringLiteral("zh") : QStringLiteral("en");
    Manager::getURL(address, receiver, ServiceCall::deliver(std::move(done)), accLang);
}

void resetPwdViaEmail(const QString &origin, const QString &acctname, const QString &finger,
                      QObject *receiver, Done<> done)
{
    const QString address =
        accountAddress(origin, QStringLiteral("/resetPwdViaEmail"),
                       {{QStringLiteral("acctname"), acctname}, {QStringLiteral("finger"), finger}});
    Manager::getURL(address, receiver, ServiceCall::deliver(std::move(done)));
}

} // namespace AccountCalls
