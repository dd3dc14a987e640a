#pragma once
#include <QColor>
#include <QPalette>
#include <optional>

#include "formruntime/layout.h"

namespace fr {

// &H00BBGGRR& is that RGB color; &H800000nn& is system color nn, taken from the palette.
// Without a palette, system colors come from the application's.
QColor toQColor(Color color, const QPalette* palette = nullptr);

// The light palette the layout tables were drawn for: Qt's standard palette, the one a desktop
// without a theme of its own gives.
const QPalette& lightPalette();

// WCAG's contrast ratio of two colors, from 1 (the same) to 21 (black and white).
double contrastRatio(const QColor& a, const QColor& b);
// WCAG's enhanced level for text: what every text reads at where the desktop asks for high contrast.
constexpr double kEnhancedContrast = 7.0;

// One side of what a control shows, its text or the ground behind the text: a color the table
// fixes, a role of the desktop's palette, or that role as the light palette has it.
class Shade {
public:
    static Shade fixed(QColor color);
    static Shade desktop(QPalette::ColorRole role);
    // The table's color (a system color is a desktop role), or the desktop's fallback role,
    // which it gives way to where it must.
    static Shade ofTable(const std::optional<Color>& color, QPalette::ColorRole fallback);

    bool followsDesktop() const { return m_source == Source::Desktop; }
    QColor now(QPalette::ColorGroup group = QPalette::Active) const; // in the application's palette
    QColor light() const;                                            // in the light palette
    Shade fromLight() const;
    Shade fromDesktop() const; // the desktop's role for this side, where the table's color gives way
    // The same, but in a window that is not active as in an active one.
    Shade steady() const;
    // Sets role in every color group of palette to this shade.
    void setOn(QPalette& palette, QPalette::ColorRole role) const;

    bool operator==(const Shade&) const = default;

private:
    enum class Source { Fixed, Desktop, Light };
    Shade(Source source, QColor color, QPalette::ColorRole role) : m_source(source), m_color(color), m_role(role) {}
    Source m_source;
    QColor m_color;             // a fixed shade's
    QPalette::ColorRole m_role; // the others'
    bool m_steady = false;      // the inactive group shows the active one's color
};

// A text and its ground, as they are shown.
struct TextColors {
    Shade text;
    Shade ground;
};

// No text reads worse than its table's design does in the light palette. Where both sides follow
// the desktop, or neither does, they stay as they are; where one side is fixed and the other
// follows the desktop, that side is taken from the light palette whenever the desktop's gives a
// contrast below the design's, or below 4.5:1 where the design has more. Where the desktop asks
// for high contrast (desktopcontrast.h), every text reads at 7:1 at least, WCAG's enhanced level:
// the table's colors give way to the desktop's where they fall short, the text's first, then the
// ground's, then both; where even the desktop's fall short, the text is black or white, and, if
// that is not enough either, the ground the other. A window that is not active may show its text
// dimmer, as the desktop dims it, only as long as it still reads that well (or as well as in the
// active window, where that is less); else it shows the active window's colors. A design below
// 1.5:1 has no text to read and asks for nothing.
TextColors readable(const Shade& text, const Shade& ground);

} // namespace fr
