#pragma once
#include <QColor>
#include <QPalette>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

namespace fr {

// The one focus indicator of every control that takes the focus, the same in every theme, so
// that a low-vision user finds it: a ring two pixels wide along the edge of the control (three
// where it cannot stand out against the lines it covers), and inside it a line of the control's
// own ground, so that it never touches what the control draws.
// Its color is the first of the theme's highlight, the theme's text, black and white that stands
// at least 3:1 against what it lies beside (the ground inside it and the ground around the
// control) and against the lines the control shows there without the focus, so that the change
// is seen where it lies; where none does both, the one that does the first and most of the
// second; where none does even the first, the grey that stands out most against both sides.
QColor focusRingColor(const QPalette& palette, const std::vector<QColor>& beside, const std::vector<QColor>& covered);

// Paints the ring along the edge of control, as far as it lies on paintedOn (the control itself,
// or a part of it, such as the rows of a list inside its frame), the control's ground inside
// the ring being its palette's role inside; covered are the colors of the lines the ring paints
// over.
void paintFocusRing(QWidget* paintedOn, const QWidget* control, QPalette::ColorRole inside, const std::vector<QColor>& covered);

// The colors a control shows within the ring's width of its edge without the focus, as draw
// paints it over the ground around it, for covered; found again only when the control's size or
// palette changed, as drawing it again costs as much as its own painting.
class EdgeWithoutFocus {
public:
    const std::vector<QColor>& colors(const QWidget* control, const std::function<void(QPainter&)>& draw);

private:
    QSize m_size;
    qint64 m_palette = -1;
    std::vector<QColor> m_colors;
};

// How far inside its edge a control's own drawing stays clear of the widest ring and its line.
constexpr int focusRingInset() { return 4; }

// The line Qt's style (Fusion, on every desktop the programs run on) draws around buttons, text
// boxes and lists: the window's color darkened.
QColor styleOutline(const QPalette& palette);

} // namespace fr
