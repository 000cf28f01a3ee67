// GIO comes first: its headers use "signals" as a member name, which Qt defines as a keyword.
#include <gio/gio.h>

#include "sources.h"

#include <QLibrary>
#include <QSettings>
#include <QStandardPaths>

namespace {

// GNOME's switch, which GTK applications follow too; absent schemas mean another desktop. GIO is
// opened here, when the fingerprint is taken, rather than linked: linked, its seven libraries
// would load with every start of the console.
bool gnomeAnimationsOff()
{
    QLibrary gio(QStringLiteral("gio-2.0"), 0);
    const auto sourceDefault = reinterpret_cast<decltype(&g_settings_schema_source_get_default)>(
        gio.resolve("g_settings_schema_source_get_default"));
    const auto lookup = reinterpret_cast<decltype(&g_settings_schema_source_lookup)>(
        gio.resolve("g_settings_schema_source_lookup"));
    const auto hasKey =
        reinterpret_cast<decltype(&g_settings_schema_has_key)>(gio.resolve("g_settings_schema_has_key"));
    const auto schemaUnref =
        reinterpret_cast<decltype(&g_settings_schema_unref)>(gio.resolve("g_settings_schema_unref"));
    const auto settingsNew =
        reinterpret_cast<decltype(&g_settings_new_full)>(gio.resolve("g_settings_new_full"));
    const auto getBoolean =
        reinterpret_cast<decltype(&g_settings_get_boolean)>(gio.resolve("g_settings_get_boolean"));
    const auto objectUnref = reinterpret_cast<decltype(&g_object_unref)>(gio.resolve("g_object_unref"));
    if (!sourceDefault || !lookup || !hasKey || !schemaUnref || !settingsNew || !getBoolean || !objectUnref)
        return false;

    GSettingsSchemaSource *schemas = sourceDefault();
    if (!schemas)
        return false;
    GSettingsSchema *schema = lookup(schemas, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    bool off = false;
    if (hasKey(schema, "enable-animations")) {
        GSettings *settings = settingsNew(schema, nullptr, nullptr);
        off = !getBoolean(settings, "enable-animations");
        objectUnref(settings);
    }
    schemaUnref(schema);
    return off;
}

// KDE turns animations off by setting their speed factor to zero.
bool kdeAnimationsOff()
{
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (path.isEmpty())
        return false;
    bool ok = false;
    const double factor = QSettings(path, QSettings::IniFormat)
                              .value(QStringLiteral("KDE/AnimationDurationFactor"))
                              .toDouble(&ok);
    return ok && factor == 0;
}

} // namespace

SourceResult Sources::motionReduced()
{
    return SourceValue{gnomeAnimationsOff() || kdeAnimationsOff()};
}
