#pragma once

namespace fr {

// Whether the desktop asks for high contrast, as it was read last (lookAgainAtDesktop, or the
// first question): GNOME's high-contrast setting (org.gnome.desktop.a11y.interface
// high-contrast), or a GTK theme whose name says so ("HighContrast", "HighContrastInverse", or one
// ending "-hc"): GTK_THEME where it is set, which GTK takes over everything else, else GNOME's
// gtk-theme setting or GTK's own settings.ini. Qt's GTK theme before 6.8 tells only dark themes
// from light ones, and Qt itself says nothing of contrast, so the runtime reads it itself.
// GNOME's settings come from dconf, GNOME's store for them, read from its files (some 0.2 ms,
// with no bus and no thread).
bool highContrastAsked();

// Reads what the desktop asks again: once for all the controls a window colors.
void lookAgainAtDesktop();

} // namespace fr
