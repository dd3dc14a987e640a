#pragma once
// How well a focus indicator shows, measured from a window's pixels with the control focused and
// with the focus elsewhere.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace fr::test {

struct FocusRing {
    QColor ring;               // the color most of the control's outermost pixels take
    int thickness = 0;         // how many pixels from every edge inward take it (the least found)
    double coverage = 0;       // the share of the two outermost rows and columns that take it
    QColor outside, inside;    // around the control, and inside the ring
    double againstOutside = 1; // the ring's contrast with each
    double againstInside = 1;
    // The pixels within the ring whose change from unfocused is at least 3:1, against the area
    // of a band 2 pixels wide along the control's edge: WCAG's focus appearance asks for the
    // whole band, where the rounded corners of a style's frame line, a few pixels that the line
    // draws half dark already, change less.
    double changed = 0;
    // At least 2 pixels thick all round, 3:1 against both sides, and changing at least 95% of
    // the area of a 2-pixel band by 3:1.
    bool seen() const;
    QString describe() const;
};

// The indicator of the control at area (window pixels) in focused, against unfocused, the same
// window with the focus elsewhere (or not active).
FocusRing measureFocusRing(const QImage& focused, const QImage& unfocused, const QRect& area);

} // namespace fr::test
