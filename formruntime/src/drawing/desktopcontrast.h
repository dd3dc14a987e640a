#pragma once

namespace fr {

// Whether the desktop asks for high contrast, read from what it sets each time it is asked:
// GNOME's high-contrast setting (org.gnome.desktop.a11y.interface high-contrast), or a GTK theme
// whose name says so ("HighContrast", "HighContrastInverse", or one ending "-hc"): GTK_THEME where
// it is set, which GTK takes over everything else, else GNOME's gtk-theme setting or GTK's own
// settings.ini. Qt's GTK theme before 6.8 tells only dark themes from light ones, and Qt itself
// says nothing of contrast, so the runtime reads it itself. GNOME's settings are read in a GNOME
// session (XDG_CURRENT_DESKTOP), or where GSETTINGS_BACKEND names where they are kept, and only
// where a session bus is known (the settings store's way of telling changes), so that reading
// them never starts a bus of its own; elsewhere they cost nothing (reading them takes some 0.6 ms).
bool highContrastAsked();

} // namespace fr
