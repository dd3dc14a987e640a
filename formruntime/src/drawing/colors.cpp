#include "drawing/colors.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "drawing/desktopcontrast.h"

namespace fr {
namespace {

// System color numbers mapped onto the roles of the window system's palette.
QPalette::ColorRole systemRole(int index)
{
    switch (index) {
    case 0: return QPalette::Button; // scroll bars
    case 1: return QPalette::Dark;   // desktop
    case 2:
    case 13: return QPalette::Highlight; // active caption, selection
    case 3:
    case 16: return QPalette::Mid; // inactive caption, button shadow
    case 4:
    case 15: return QPalette::Button; // menu, button face
    case 5: return QPalette::Base;    // window background
    case 6:
    case 21: return QPalette::Shadow; // window frame, dark shadow
    case 7:
    case 8: return QPalette::Text; // menu text, window text
    case 9:
    case 14: return QPalette::HighlightedText;
    case 10:
    case 11: return QPalette::Midlight;        // borders
    case 12: return QPalette::Window;          // application workspace
    case 17: return QPalette::PlaceholderText; // grey text
    case 18: return QPalette::ButtonText;
    case 19: return QPalette::WindowText; // inactive caption text
    case 20: return QPalette::Light;      // highlight of 3-D elements
    case 22: return QPalette::Midlight;   // light of 3-D elements
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}

bool isSystemColor(Color color) { return (color >> 24) == 0x80; }

// WCAG's relative luminance of an sRGB color.
double luminance(const QColor& c)
{
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// Less than this the design may have, never more: WCAG's least contrast for ordinary text.
constexpr double kEnoughContrast = 4.5;
// Below this a design shows its text as hardly there, as disabled text is, and asks nothing of
// the desktop (a form's text color that nothing is printed in, say).
constexpr double kLeastReadable = 1.5;

} // namespace

QColor toQColor(Color color, const QPalette* palette)
{
    if (isSystemColor(color)) {
        const QPalette& pal = palette ? *palette : QGuiApplication::palette();
        return pal.color(QPalette::Active, systemRole(static_cast<int>(color & 0xFF)));
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

const QPalette& lightPalette()
{
    // Active and inactive alike; disabled where it differs.
    struct RoleColors {
        QPalette::ColorRole role;
        QRgb normal, disabled;
    };
    static const RoleColors kRoles[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe},
        {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},
        {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
        {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},
        {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe},
        {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},
        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},
        {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},
        {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
        {QPalette::NoRole, 0xff000000, 0xff000000},
        {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    static const QPalette palette = [] {
        QPalette p;
        for (const RoleColors& r : kRoles) {
            p.setColor(QPalette::Active, r.role, QColor::fromRgba(r.normal));
            p.setColor(QPalette::Inactive, r.role, QColor::fromRgba(r.normal));
            p.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
        }
        return p;
    }();
    return palette;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Shade Shade::fixed(QColor color) { return Shade(Source::Fixed, color, QPalette::NoRole); }
Shade Shade::desktop(QPalette::ColorRole role) { return Shade(Source::Desktop, QColor(), role); }

Shade Shade::ofTable(const std::optional<Color>& color, QPalette::ColorRole fallback)
{
    if (!color)
        return desktop(fallback);
    if (isSystemColor(*color))
        return desktop(systemRole(static_cast<int>(*color & 0xFF)));
    return Shade(Source::Fixed, toQColor(*color), fallback);
}

Shade Shade::fromDesktop() const { return m_role == QPalette::NoRole ? *this : desktop(m_role); }

QColor Shade::now(QPalette::ColorGroup group) const
{
    if (m_steady && group == QPalette::Inactive)
        group = QPalette::Active;
    switch (m_source) {
    case Source::Fixed: return m_color;
    case Source::Desktop: return QGuiApplication::palette().color(group, m_role);
    case Source::Light: break;
    }
    return lightPalette().color(group, m_role);
}

QColor Shade::light() const { return m_source == Source::Fixed ? m_color : lightPalette().color(m_role); }

Shade Shade::fromLight() const { return m_source == Source::Fixed ? *this : Shade(Source::Light, QColor(), m_role); }

Shade Shade::steady() const
{
    Shade s = *this;
    // Only what the desktop shows otherwise when the window is not active needs it.
    s.m_steady = now(QPalette::Inactive) != now(QPalette::Active);
    return s;
}

void Shade::setOn(QPalette& palette, QPalette::ColorRole role) const
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, now(group));
}

namespace {

double contrastNow(const TextColors& c) { return contrastRatio(c.text.now(), c.ground.now()); }

// Under high contrast: the table's colors give way to the desktop's, and the desktop's to black
// and white, until the text reads at 7:1.
TextColors enhanced(const Shade& text, const Shade& ground)
{
    const TextColors tries[] = {
        {text, ground}, {text.fromDesktop(), ground}, {text, ground.fromDesktop()}, {text.fromDesktop(), ground.fromDesktop()}};
    for (const TextColors& t : tries) {
        if (contrastNow(t) >= kEnhancedContrast)
            return t;
    }
    const Shade onGround = ground.fromDesktop();
    const QColor behind = onGround.now();
    const bool dark = contrastRatio(Qt::white, behind) > contrastRatio(Qt::black, behind);
    TextColors t{Shade::fixed(dark ? Qt::white : Qt::black), onGround};
    if (contrastNow(t) < kEnhancedContrast)
        t.ground = Shade::fixed(dark ? Qt::black : Qt::white);
    return t;
}

} // namespace

TextColors readable(const Shade& text, const Shade& ground)
{
    const double design = contrastRatio(text.light(), ground.light());
    if (design < kLeastReadable)
        return {text, ground};
    const bool high = highContrastAsked();
    const double enough = high ? kEnhancedContrast : std::min(kEnoughContrast, design);
    TextColors shown{text, ground};
    if (high) {
        shown = enhanced(text, ground);
    } else if (text.followsDesktop() != ground.followsDesktop() && contrastRatio(text.now(), ground.now()) < enough) {
        if (text.followsDesktop())
            shown.text = text.fromLight();
        else
            shown.ground = ground.fromLight();
    }
    // Qt 6.8's GTK theme dims a label's text in a window that is not active, as GTK does, down to
    // 3:1 on white under Adwaita and HighContrast alike.
    const double active = contrastRatio(shown.text.now(), shown.ground.now());
    if (contrastRatio(shown.text.now(QPalette::Inactive), shown.ground.now(QPalette::Inactive)) < std::min(enough, active))
        shown = {shown.text.steady(), shown.ground.steady()};
    return shown;
}

} // namespace fr
