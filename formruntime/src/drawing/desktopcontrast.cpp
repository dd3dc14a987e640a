// GLib's headers name a member "signals", which Qt defines as a word of its own.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "drawing/desktopcontrast.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace fr {
namespace {

bool namesHighContrast(QString theme)
{
    theme = theme.section(u':', 0, 0).trimmed().toLower(); // "HighContrast:dark" is HighContrast's dark variant
    return theme.startsWith(u"highcontrast") || theme.endsWith(u"-hc");
}

// A session bus the settings store can reach: one named, or the one a login puts in the
// session's runtime folder.
bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

struct Setting {
    const char* schema;
    const char* key;
};

// A GNOME session, whose settings these are; or settings named for this process.
bool gnomeSettingsApply()
{
    if (!qEnvironmentVariableIsEmpty("GSETTINGS_BACKEND"))
        return true;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    return desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

// One schema's settings, kept for the process; none where the schema or its key is not installed.
GSettings* settingsOf(const Setting& setting)
{
    if (!gnomeSettingsApply())
        return nullptr;
    const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
    const bool store = backend.isEmpty() || backend == "dconf";
    if (store && !sessionBusKnown())
        return nullptr;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, setting.schema, TRUE);
    if (!schema)
        return nullptr;
    GSettings* settings = g_settings_schema_has_key(schema, setting.key) ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}

struct Desktop {
    GSettings* a11y = settingsOf({"org.gnome.desktop.a11y.interface", "high-contrast"});
    GSettings* gnomeInterface = settingsOf({"org.gnome.desktop.interface", "gtk-theme"});
    QString iniTheme = themeOfSettingsIni();

    // The theme of GTK 3's settings.ini, the user's over the system's.
    static QString themeOfSettingsIni()
    {
        QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        folders << QStringLiteral("/etc");
        for (const QString& folder : folders) {
            const QString path = QDir(folder).filePath(QStringLiteral("gtk-3.0/settings.ini"));
            if (!QFileInfo::exists(path))
                continue;
            QString theme = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Settings/gtk-theme-name")).toString();
            if (!theme.isEmpty())
                return theme;
        }
        return {};
    }
};

const Desktop& desktop()
{
    static const Desktop* d = new Desktop; // for the process: GLib keeps its side as long
    return *d;
}

} // namespace

bool highContrastAsked()
{
    const Desktop& d = desktop();
    if (d.a11y && g_settings_get_boolean(d.a11y, "high-contrast"))
        return true;
    const QByteArray forced = qgetenv("GTK_THEME");
    if (!forced.isEmpty())
        return namesHighContrast(QString::fromUtf8(forced));
    if (d.gnomeInterface) {
        gchar* theme = g_settings_get_string(d.gnomeInterface, "gtk-theme");
        const bool high = namesHighContrast(QString::fromUtf8(theme));
        g_free(theme);
        if (high)
            return true;
    }
    return namesHighContrast(d.iniTheme);
}

} // namespace fr
