/*
 * Builds the login request, sends it through Manager and copies a successful reply into Manager's
 * shared state. login only turns the typed password into its digest; both ways in meet in
 * loginWithValue, so the state is filled in one place.
 */
#include "signin.h"

#include "common.h"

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

QString loginAddress(const QString &account, const QString &passwordValue)
{
    return Manager::API_BASE + QStringLiteral("/login.php?username=") + encoded(account) +
           QStringLiteral("&pwd=") + encoded(passwordValue) + QStringLiteral("&type=1&isToC=1&appv=") +
           encoded(Manager::instance().appVersion) + QStringLiteral("&appp=MAC");
}

void setLoginRsp(const Envelope &rsp)
{
    Manager &m = Manager::instance();
    // Each member is overwritten, so a text the reply does not give as a string ends up empty, not
    // left over from an earlier sign-in.
    m.userId = Conv::intVal(rsp["user_id"]);
    m.ownerDealerId = Conv::intVal(rsp["owner_dealer_id"]);
    m.username = optText(rsp["username"]);
    m.name = optText(rsp["name"]);
    m.lang = optText(rsp["lang"]);
    m.token = optText(rsp["jwt"]);
    m.isToC = Conv::intVal(rsp["isToC"]) == 1;
}

void login(const QString &account, const QString &password, QObject *receiver, EnvelopeCallback done)
{
    loginWithValue(account, passwordValue(password), receiver, std::move(done));
}

void loginWithValue(const QString &account, const QString &passwordValue, QObject *receiver,
                    EnvelopeCallback done)
{
    Manager::getURL(loginAddress(account, passwordValue), receiver,
                    [done = std::move(done)](const Envelope &rsp) {
                        if (rsp.isSuccess())
                            setLoginRsp(rsp);
                        done(rsp);
                    });
}

} // namespace SignIn
