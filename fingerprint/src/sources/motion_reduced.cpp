// GIO comes first: its headers use "signals" as a member name, which Qt defines as a keyword.
#include <gio/gio.h>

#include "sources.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// GNOME's switch, which GTK applications follow too; absent schemas mean another desktop.
bool gnomeAnimationsOff()
{
    GSettingsSchemaSource *schemas = g_settings_schema_source_get_default();
    if (!schemas)
        return false;
    GSettingsSchema *schema = g_settings_schema_source_lookup(schemas, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    bool off = false;
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings *settings = g_settings_new_full(schema, nullptr, nullptr);
        off = !g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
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
