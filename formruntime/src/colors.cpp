#include "colors.h"

#include <QGuiApplication>

namespace fr {
namespace {

// System colour numbers mapped onto the roles of the window system's palette.
QPalette::ColorRole systemRole(int index)
{
    switch (index) {
    case 0: return QPalette::Button;          // scroll bars
    case 1: return QPalette::Dark;            // desktop
    case 2: case 13: return QPalette::Highlight;   // active caption, selection
    case 3: case 16: return QPalette::Mid;    // inactive caption, button shadow
    case 4: case 15: return QPalette::Button; // menu, button face
    case 5: return QPalette::Base;            // window background
    case 6: case 21: return QPalette::Shadow; // window frame, dark shadow
    case 7: case 8: return QPalette::Text;    // menu text, window text
    case 9: case 14: return QPalette::HighlightedText;
    case 10: case 11: return QPalette::Midlight; // borders
    case 12: return QPalette::Window;         // application workspace
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 19: return QPalette::WindowText;     // inactive caption text
    case 20: return QPalette::Light;          // highlight of 3-D elements
    case 22: return QPalette::Midlight;       // light of 3-D elements
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}

} // namespace

QColor toQColor(Color color, const QPalette* palette)
{
    if ((color >> 24) == 0x80) {
        const QPalette& pal = palette ? *palette : QGuiApplication::palette();
        return pal.color(QPalette::Active, systemRole(static_cast<int>(color & 0xFF)));
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QColor colourOr(const std::optional<Color>& colour, QPalette::ColorRole fallback)
{
    const QPalette pal = QGuiApplication::palette();
    return colour ? toQColor(*colour, &pal) : pal.color(fallback);
}

} // namespace fr
