/*
 * Answers the sign-in address and the methods that read or change the caller's own account.
 * Sign-in finds the account by email, compares password digests and records a new token for the
 * user id. The other handlers are registered by name and rely on the account the call already
 * carries, which they use without a null check. A refusal is an ordinary reply with a nonzero code
 * and a text, and leaves the account as it was.
 */
#include "simmethods.h"
#include "simserver.h"

#include <QRandomGenerator>

#include <algorithm>

namespace Sim {

namespace {

QString newToken()
{
    // Four 32-bit words give 128 random bits, written as 32 hex digits. Tokens in use are not
    // looked up, since a clash is negligibly rare.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

Json login(Call &call)
{
    Data &data = call.server.data();
    Account *account = data.accountByEmail(call.params.value(QStringLiteral("username")).trimmed());
    // An unknown account and a wrong password get the same answer, so the reply does not tell
    // which emails exist.
    if (!account || call.params.value(QStringLiteral("pwd")) != account->pwdMd5)
        return answer(1, QStringLiteral("Wrong account or password"));

    // Earlier tokens stay valid: the same account may be signed in on several consoles.
    const QString token = newToken();
    data.tokens.insert(token, account->userId);

    Json reply = ok(QStringLiteral("Login successful"));
    reply["user_id"] = account->userId;
    reply["owner_dealer_id"] = account->ownerDealerId;
    reply["isToC"] = account->isToC;
    reply["username"] = account->email.toStdString();
    reply["name"] = account->name.toStdString();
    reply["lang"] = account->lang.toStdString();
    reply["jwt"] = token.toStdString();
    reply["desc"] = account->desc.toStdString();
    reply["country"] = account->country.toStdString();
    reply["phone"] = account->phone.toStdString();
    reply["new_app_ver"] = "";
    return reply;
}

Json getStateInfo(Call &call)
{
    const QList<Device *> devices = call.server.data().devicesOf(call.account->userId);
    const auto online =
        std::count_if(devices.begin(), devices.end(), [](const Device *d) { return d->online; });
    Json reply = ok();
    // Counts every device the account owns, expired and disabled ones included.
    reply["dcount"] = devices.size();
    reply["gcount"] = call.server.data().groupsOf(call.account->userId).size();
    reply["online"] = online;
    return reply;
}

Json modifyAccountName(Call &call)
{
    const QString name = call.params.value(QStringLiteral("name")).trimmed();
    // Measured after trimming, so a name of spaces counts as missing. The size is in UTF-16 units:
    // an emoji outside the basic plane takes two of the 32.
    if (name.isEmpty() || name.size() > 32)
        return answer(1, QStringLiteral("Name is missing or too long"));
    call.account->name = name;
    return ok(QStringLiteral("Name changed"));
}

// Other sessions keep their tokens: the service signs nobody out on a password change.
Json modifySelfPwd(Call &call)
{
    const QString oldPwd = call.params.value(QStringLiteral("oldpwd"));
    const QString newPwd = call.params.value(QStringLiteral("newpwd"));
    // Checked first, so a wrong old password answers 1 even when the new one is malformed too.
    if (oldPwd.compare(call.account->pwdMd5, Qt::CaseInsensitive) != 0)
        return answer(1, QStringLiteral("Original password is wrong"));
    if (!isMd5Hex(newPwd))
        return answer(2, QStringLiteral("New password is missing or invalid"));
    // Stored in lower case because login compares exactly; a digest kept as "AB..." would refuse
    // the "ab..." the console sends.
    call.account->pwdMd5 = newPwd.toLower();
    return ok(QStringLiteral("Password changed"));
}

} // namespace

void addAccountMethods(Server &server)
{
    server.addAccountAddress(QStringLiteral("/login.php"), login);
    server.addMethod(QStringLiteral("getStateInfo"), getStateInfo);
    server.addMethod(QStringLiteral("modifyAccountName"), modifyAccountName);
    server.addMethod(QStringLiteral("modifySelfPwd"), modifySelfPwd);
}

} // namespace Sim
