// GLib's headers name a member "signals", which Qt defines as a word of its own.
#pragma push_macro("signals")
#undef signals
#include <dconf.h>
#pragma pop_macro("signals")

#include "drawing/desktopcontrast.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

namespace fr {
namespace {

bool namesHighContrast(QString theme)
{
    theme = theme.section(u':', 0, 0).trimmed().toLower(); // "HighContrast:dark" is HighContrast's dark variant
    return theme.startsWith(u"highcontrast") || theme.endsWith(u"-hc");
}

// The theme of GTK 3's settings.ini, the user's over the system's.
QString themeOfSettingsIni()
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

// GNOME keeps its settings in dconf, which reads them from its database files without a bus.
// Kept for the process, as GLib keeps its side as long.
DConfClient* gnomeSettings()
{
    static DConfClient* client = dconf_client_new();
    return client;
}

std::optional<bool> gnomeBoolean(const char* key)
{
    GVariant* value = dconf_client_read(gnomeSettings(), key);
    if (!value)
        return std::nullopt;
    std::optional<bool> result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        result = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    return result;
}

QString gnomeString(const char* key)
{
    GVariant* value = dconf_client_read(gnomeSettings(), key);
    if (!value)
        return {};
    QString result;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        result = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return result;
}

bool readAsked()
{
    if (gnomeBoolean("/org/gnome/desktop/a11y/interface/high-contrast").value_or(false))
        return true;
    const QByteArray forced = qgetenv("GTK_THEME");
    if (!forced.isEmpty())
        return namesHighContrast(QString::fromUtf8(forced));
    static const QString iniTheme = themeOfSettingsIni();
    return namesHighContrast(gnomeString("/org/gnome/desktop/interface/gtk-theme")) || namesHighContrast(iniTheme);
}

std::optional<bool>& asked()
{
    static std::optional<bool> answer;
    return answer;
}

} // namespace

bool highContrastAsked()
{
    std::optional<bool>& answer = asked();
    if (!answer)
        answer = readAsked();
    return answer.value_or(false);
}

void lookAgainAtDesktop() { asked() = readAsked(); }

} // namespace fr
