#include "signin.h"

#include "common.h"
#include "serviceorigin.h"
#include "session.h"

#include <QUrl>

namespace {

// The encoded text is pure ASCII, so fromLatin1 loses nothing: "a&b" becomes "a%26b".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The type is checked first because get throws on a value that is not a string.
std::optional<QString> optText(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

namespace SignIn {

QString passwordValue(const QString &typed)
{
    return typed.isEmpty() ? typed : Common::Md5(typed);
}

QString loginAddress(const QString &origin, const QString &account, const QString &passwordValue)
{
    return ServiceOrigin::apiBaseOf(origin) + QStringLiteral("/login.php?username=") + encoded(account) +
           QStringLiteral("&pwd=") + encoded(passwordValue) + QStringLiteral("&type=1&isToC=1&appv=") +
           encoded(Manager::instance().appVersion) + QStringLiteral("&appp=MAC");
}

QString loginAddress(const QString &account, const QString &passwordValue)
{
    return loginAddress(Manager::serviceOrigin(), account, passwordValue);
}

void setLoginRsp(const Envelope &rsp, const QString &origin)
{
    Manager &m = Manager::instance();
    m.userId = Conv::intVal(rsp["user_id"]);
    m.ownerDealerId = Conv::intVal(rsp["owner_dealer_id"]);
    m.username = optText(rsp["username"]);
    m.name = optText(rsp["name"]);
    m.lang = optText(rsp["lang"]);
    m.setIssuedToken(optText(rsp["jwt"]), origin);
    m.isToC = Conv::intVal(rsp["isToC"]) == 1;
}

void login(const QString &account, const QString &password, QObject *receiver, EnvelopeCallback done)
{
    loginWithValue(Manager::serviceOrigin(), account, passwordValue(password), receiver, std::move(done));
}

void loginWithValue(const QString &origin, const QString &account, const QString &passwordValue,
                    QObject *receiver, EnvelopeCallback done)
{
    Manager::getURL(loginAddress(origin, account, passwordValue), receiver,
                    [origin, account, done = std::move(done)](const Envelope &rsp) {
                        if (rsp.isSuccess()) {
                            setLoginRsp(rsp, origin);
                            Session::instance().signedIn(account, origin);
                        }
                        done(rsp);
                    });
}

} // namespace SignIn
