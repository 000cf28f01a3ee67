#pragma once

#include <QString>

#include <optional>

// The translation table: one file per language under app/i18n, looked up by key against the
// current interface locale.
namespace Messages {

struct InterfaceLocale
{
    QString languageCode; // "en", "zh", ...
    QString countryCode;  // may be empty
};

// The locale of the operating system, language canonicalised.
InterfaceLocale systemLocale();
// Deprecated language subtags replaced by their preferred values ("iw" -> "he").
QString canonicalLanguage(const QString &code);

std::optional<InterfaceLocale> currentLocale();
void setCurrentLocale(const std::optional<InterfaceLocale> &locale);
// Language code of the current interface locale, canonicalised, else "en".
QString currentLanguage();

// Exact locale, then same language, then "en_US", then the key itself.
QString tr(const QString &key);
// Looks the key up in one named table ("en_US", "zh_CN"); nothing when that table lacks it.
std::optional<QString> lookup(const QString &localeName, const QString &key);

} // namespace Messages
