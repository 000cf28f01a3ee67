/*
 * Stores the mode, the shared-proxy flag and the ignore list in the root settings, then a host and
 * port in each of the three child settings. Every call overwrites all of these, so no value of an
 * earlier call stays behind.
 */
#pragma once

// GLib first: its headers name a member after a word Qt defines.
#include <gio/gio.h>

#include <QList>
#include <QStringList>

#include <utility>

// Writes GNOME's proxy setting as the desktop's settings panel would: "host:port" or "".
inline void setDesktopProxy(const QString &mode, const QString &http, const QString &https,
                            const QString &socks, bool sameForAll, const QStringList &ignored)
{
    GSettings *root = g_settings_new("org.gnome.system.proxy");
    g_settings_set_string(root, "mode", mode.toUtf8().constData());
    g_settings_set_boolean(root, "use-same-proxy", sameForAll);
    QList<QByteArray> entries;
    for (const QString &entry : ignored)
        entries.append(entry.toUtf8());
    // These pointers borrow from entries, which must be complete before this and outlive the call;
    // the closing null ends the array.
    QList<const char *> pointers;
    for (const QByteArray &entry : entries)
        pointers.append(entry.constData());
    pointers.append(nullptr);
    g_settings_set_strv(root, "ignore-hosts", pointers.constData());
    const std::pair<const char *, QString> servers[] = {{"http", http}, {"https", https}, {"socks", socks}};
    for (const auto &[name, server] : servers) {
        GSettings *child = g_settings_get_child(root, name);
        // "host:8080" is split into "host" and 8080; an empty string gives an empty host and port
        // 0.
        g_settings_set_string(child, "host", server.section(QLatin1Char(':'), 0, 0).toUtf8().constData());
        g_settings_set_int(child, "port", server.section(QLatin1Char(':'), 1).toInt());
        g_object_unref(child);
    }
    g_object_unref(root);
}
