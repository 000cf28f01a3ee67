/*
 * Answers the addresses used before signing in: the country list, registration and the request for
 * a password reset. All are account addresses, so they run without a token and with a null account
 * in the call. Registration appends to the server's shared data, where the next registration and
 * the reset look accounts up by e-mail; loading the seed again discards what was added.
 */
#include "simmethods.h"
#include "simserver.h"

#include <QRegularExpression>

#include <algorithm>

namespace Sim {

namespace {

struct Country
{
    int id; // ISO 3166 numeric code, which the service uses as its key
    const char *code;
    const char *titleZh;
    const char *titleEn;
};

// China leads, as the service's default choice; the rest follow in English order.
constexpr Country countries[] = {
    {156, "CN", "中国", "China"},
    {32, "AR", "阿根廷", "Argentina"},
    {36, "AU", "澳大利亚", "Australia"},
    {76, "BR", "巴西", "Brazil"},
    {124, "CA", "加拿大", "Canada"},
    {818, "EG", "埃及", "Egypt"},
    {250, "FR", "法国", "France"},
    {276, "DE", "德国", "Germany"},
    {344, "HK", "中国香港", "Hong Kong (China)"},
    {356, "IN", "印度", "India"},
    {360, "ID", "印度尼西亚", "Indonesia"},
    {380, "IT", "意大利", "Italy"},
    {392, "JP", "日本", "Japan"},
    {404, "KE", "肯尼亚", "Kenya"},
    {446, "MO", "中国澳门", "Macao (China)"},
    {458, "MY", "马来西亚", "Malaysia"},
    {484, "MX", "墨西哥", "Mexico"},
    {528, "NL", "荷兰", "Netherlands"},
    {566, "NG", "尼日利亚", "Nigeria"},
    {608, "PH", "菲律宾", "Philippines"},
    {616, "PL", "波兰", "Poland"},
    {643, "RU", "俄罗斯", "Russia"},
    {682, "SA", "沙特阿拉伯", "Saudi Arabia"},
    {702, "SG", "新加坡", "Singapore"},
    {710, "ZA", "南非", "South Africa"},
    {410, "KR", "韩国", "South Korea"},
    {724, "ES", "西班牙", "Spain"},
    {764, "TH", "泰国", "Thailand"},
    {792, "TR", "土耳其", "Turkey"},
    {784, "AE", "阿联酋", "United Arab Emirates"},
    {826, "GB", "英国", "United Kingdom"},
    {840, "US", "美国", "United States"},
    {704, "VN", "越南", "Vietnam"},
};

bool isKnownCountry(const QString &code)
{
    // The comparison is exact: "CN" is known, "cn" is not.
    return std::any_of(std::begin(countries), std::end(countries),
                       [&](const Country &c) { return code == QLatin1String(c.code); });
}

bool isEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[^()\[\]\\.,;:\s@"]+(\.[^()\[\]\\.,;:\s@"]+)*@([A-Za-z0-9-]+\.)+[A-Za-z]{2,}$)"));
    return text.size() <= 64 && pattern.match(text).hasMatch();
}

Json getCountry(Call &)
{
    Json result = Json::array();
    // Entries go out in table order, which keeps the default choice first.
    for (const Country &c : countries)
        result.push_back({{"id", c.id}, {"code", c.code}, {"titleZh", c.titleZh}, {"titleEn", c.titleEn}});
    Json reply = ok();
    reply["result"] = std::move(result);
    return reply;
}

Json regUser(Call &call)
{
    Data &data = call.server.data();
    const QString email = call.params.value(QStringLiteral("username")).trimmed();
    const QString pwd = call.params.value(QStringLiteral("pwd"));
    const QString country = call.params.value(QStringLiteral("country"));
    const QString name = call.params.value(QStringLiteral("name")).trimmed();
    // Tells a missing or unreadable time zone from 0, which is a valid one.
    bool timezoneRead = false;
    const int timezone = call.params.value(QStringLiteral("timezone")).toInt(&timezoneRead);

    // The first check that fails decides the answer's number, and nothing is stored until all have
    // passed.
    if (!isEmail(email))
        return answer(2, QStringLiteral("Invalid e-mail address"));
    if (data.accountByEmail(email))
        return answer(3, QStringLiteral("This e-mail address is already registered"));
    if (!isMd5Hex(pwd))
        return answer(4, QStringLiteral("Password is missing or invalid"));
    // Surrounding blanks are already trimmed, so a name of blanks alone counts as missing.
    if (name.isEmpty() || name.size() > 32)
        return answer(5, QStringLiteral("Name is missing or too long"));
    if (!isKnownCountry(country))
        return answer(6, QStringLiteral("Unknown country or region"));
    if (!timezoneRead || timezone < -12 || timezone > 12)
        return answer(7, QStringLiteral("Invalid time zone"));

    Account account;
    // The new id is one above the highest: 3 and 7 give 8, and no accounts give 1. It must never
    // be 0, which Server::run takes as not signed in.
    account.userId = 1;
    for (const Account &other : data.accounts)
        account.userId = std::max(account.userId, other.userId + 1);
    account.email = email;
    // One stored form, whichever case the hex digits were sent in.
    account.pwdMd5 = pwd.toLower();
    account.name = name;
    // Only CN gives Chinese; HK and MO get English like the rest.
    account.lang = country == u"CN" ? QStringLiteral("zh") : QStringLiteral("en");
    account.country = country;
    account.timezone = timezone;
    // Appending may move the stored accounts, so pointers fetched earlier must not be used after
    // this.
    data.accounts.append(account);
    // No token is handed out: the new user still has to sign in.
    return ok(QStringLiteral("Registration successful, please log in"));
}

// The mail itself goes nowhere: tests read the request from Server::requests().
Json resetPwdViaEmail(Call &call)
{
    const QString email = call.params.value(QStringLiteral("acctname")).trimmed();
    // Checked before the account is looked up, so a malformed value gets 2 even for an unknown
    // address.
    if (!isMd5Hex(call.params.value(QStringLiteral("finger"))))
        return answer(2, QStringLiteral("Invalid request"));
    const Account *account = call.server.data().accountByEmail(email);
    if (!account)
        return answer(1, QStringLiteral("This account does not exist"));
    return ok(QStringLiteral("A password reset e-mail has been sent to %1").arg(account->email));
}

} // namespace

void addSignUpAddresses(Server &server)
{
    // The leading slash is part of the key, since handle looks up whatever follows "/api/mini".
    server.addAccountAddress(QStringLiteral("/regUser.php"), regUser);
    server.addAccountAddress(QStringLiteral("/getCountry"), getCountry);
    server.addAccountAddress(QStringLiteral("/resetPwdViaEmail"), resetPwdViaEmail);
}

} // namespace Sim
