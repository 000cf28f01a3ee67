/*
 * Translates text keys using JSON tables read from the application's resources. The tables are
 * loaded once, on first use, and stay unchanged; the current locale is separate state that starts
 * as the system's and can be replaced or cleared at run time. Language codes are canonicalised on
 * both ways in, so that tr() can compare them directly with the table names.
 */
#include "messages.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

using Table = QHash<QString, QString>;

// A file that cannot be opened gets no table, and unparsable JSON gives an empty one, so lookups
// fall through. A value that is not a string is stored as "" and counts as found.
QHash<QString, Table> loadTables()
{
    QHash<QString, Table> tables;
    for (const QString &name : {QStringLiteral("en_US"), QStringLiteral("zh_CN")}) {
        QFile file(QStringLiteral(":/i18n/%1.json").arg(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        Table table;
        for (auto it = object.begin(); it != object.end(); ++it)
            table.insert(it.key(), it.value().toString());
        tables.insert(name, table);
    }
    return tables;
}

const QHash<QString, Table> &tables()
{
    static const QHash<QString, Table> loaded = loadTables();
    return loaded;
}

// Returned by reference so that setCurrentLocale() can write through it. An empty optional is a
// state of its own: tr() then gives back keys untranslated.
std::optional<Messages::InterfaceLocale> &current()
{
    static std::optional<Messages::InterfaceLocale> locale = Messages::systemLocale();
    return locale;
}

} // namespace

namespace Messages {

QString canonicalLanguage(const QString &code)
{
    static const QHash<QString, QString> deprecated = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
    };
    // Lower-casing comes first, so "IW" also finds its entry and becomes "he"; a code not in the
    // map is returned in lower case.
    const QString lower = code.toLower();
    return deprecated.value(lower, lower);
}

InterfaceLocale systemLocale()
{
    const QLocale system = QLocale::system();
    const QString name = system.name(); // language_TERRITORY
    const qsizetype sep = name.indexOf(u'_');
    const QString language = sep < 0 ? name : name.left(sep);
    const QString country = sep < 0 ? QString() : name.mid(sep + 1);
    // The "C" locale has no language: treat it as English, the fallback.
    if (language == u"C" || language.isEmpty())
        return {QStringLiteral("en"), QStringLiteral("US")};
    return {canonicalLanguage(language), country};
}

std::optional<InterfaceLocale> currentLocale()
{
    return current();
}

void setCurrentLocale(const std::optional<InterfaceLocale> &locale)
{
    current() = locale;
    if (locale)
        current()->languageCode = canonicalLanguage(locale->languageCode);
}

// Falls back to "en" even when no locale is set, unlike tr(), which then skips the tables.
QString currentLanguage()
{
    const auto &locale = current();
    return locale && !locale->languageCode.isEmpty() ? locale->languageCode : QStringLiteral("en");
}

std::optional<QString> lookup(const QString &localeName, const QString &key)
{
    const auto table = tables().constFind(localeName);
    if (table == tables().cend())
        return std::nullopt;
    const auto text = table->constFind(key);
    if (text == table->cend())
        return std::nullopt;
    return *text;
}

QString tr(const QString &key)
{
    const auto &locale = current();
    if (!locale)
        return key;
    if (auto text = lookup(locale->languageCode + u'_' + locale->countryCode, key))
        return *text;
    // Reached when the exact table is absent or lacks the key. For "zh" with "TW" there is no
    // "zh_TW", but "zh_CN" matches by its part before the underscore. Hash order is unspecified,
    // which is harmless only while each language has one table.
    for (auto it = tables().cbegin(); it != tables().cend(); ++it) {
        if (it.key().section(u'_', 0, 0) != locale->languageCode)
            continue;
        if (auto text = lookup(it.key(), key))
            return *text;
    }
    if (auto text = lookup(QStringLiteral("en_US"), key))
        return *text;
    return key;
}

} // namespace Messages
