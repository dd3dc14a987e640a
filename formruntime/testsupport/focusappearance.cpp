/*
 * Measures a focus indicator by comparing screenshots taken with and without focus. The ring's
 * color is the commonest one on the control's outermost pixels; the thickness, coverage, change
 * and contrasts are all derived from that color, and seen() then applies its thresholds to them.
 */
#include "focusappearance.h"

#include <QHash>
#include <algorithm>
#include <vector>

#include "drawing/colors.h"
#include "textcontrast.h"

namespace fr::test {
namespace {

// The qualified call reaches the overload that takes counts; unqualified, the name would find only
// this function.
QRgb mostCommon(const std::vector<QRgb>& pixels)
{
    QHash<QRgb, int> counts;
    for (QRgb p : pixels)
        ++counts[p];
    return fr::test::mostCommon(counts);
}

// The pixels of the rectangle's edge inset by n, within the image.
std::vector<QPoint> edge(const QRect& area, int n)
{
    const QRect r = area.adjusted(n, n, -n, -n);
    std::vector<QPoint> points;
    if (r.width() <= 0 || r.height() <= 0)
        return points;
    for (int x = r.left(); x <= r.right(); ++x) {
        points.emplace_back(x, r.top());
        points.emplace_back(x, r.bottom());
    }
    // The sides leave out the corners already added: a 4 x 3 rectangle gives 8 points from its
    // rows and 2 from its sides.
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        points.emplace_back(r.left(), y);
        points.emplace_back(r.right(), y);
    }
    return points;
}

// Points outside the image are skipped, so the result can be empty.
std::vector<QRgb> pixelsAt(const QImage& image, const std::vector<QPoint>& points)
{
    std::vector<QRgb> pixels;
    for (const QPoint& p : points) {
        if (image.rect().contains(p))
            pixels.push_back(image.pixel(p));
    }
    return pixels;
}

} // namespace

bool FocusRing::seen() const { return thickness >= 2 && coverage >= 0.95 && againstOutside >= 3 && againstInside >= 3 && changed >= 0.95; }

QString FocusRing::describe() const
{
    return QString(
        "ring %1, %2 px, %3% of the edge, %4:1 against %5 around, %6:1 against %7 inside, a %8 of a 2-px band changed 3:1 from unfocused")
        .arg(ring.name())
        .arg(thickness)
        .arg(qRound(coverage * 100))
        .arg(againstOutside, 0, 'f', 2)
        .arg(outside.name())
        .arg(againstInside, 0, 'f', 2)
        .arg(inside.name())
        .arg(changed, 0, 'f', 2);
}

FocusRing measureFocusRing(const QImage& focused, const QImage& unfocused, const QRect& area)
{
    FocusRing f;
    const std::vector<QRgb> outer = pixelsAt(focused, edge(area, 0));
    if (outer.empty())
        return f;
    f.ring = QColor(mostCommon(outer));
    // Rebuilt from the QColor and so fully opaque, which makes the comparisons below match opaque
    // pixels only.
    const QRgb ring = f.ring.rgb();
    // Inward from the middle and the quarters of each side.
    f.thickness = std::min(area.width(), area.height()) / 2;
    // Twelve walks, which keep clear of rounded corners: a width of 40 starts them at offsets 10,
    // 20 and 30. The shortest walk decides the thickness.
    for (int k = 1; k <= 3; ++k) {
        const int x = area.left() + area.width() * k / 4, y = area.top() + area.height() * k / 4;
        const QPoint starts[] = {{x, area.top()}, {x, area.bottom()}, {area.left(), y}, {area.right(), y}};
        const QPoint steps[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
        for (int side = 0; side < 4; ++side) {
            int n = 0;
            QPoint p = starts[side];
            while (n < f.thickness && focused.rect().contains(p) && focused.pixel(p) == ring) {
                ++n;
                p += steps[side];
            }
            f.thickness = std::min(f.thickness, n);
        }
    }
    int onRing = 0, changed = 0, twoPixels = 0;
    // The outer two insets are visited even when the ring is thinner, and deeper ones as far as it
    // reaches. Only the outer two enter the divisor, so changed can pass 1: in a 40 x 20 area with
    // a fully changed ring 3 pixels thick it is 324 / 224, about 1.45.
    for (int n = 0; n < std::max(2, f.thickness); ++n) {
        for (const QPoint& p : edge(area, n)) {
            if (!focused.rect().contains(p))
                continue;
            if (n < 2) {
                ++twoPixels;
                onRing += focused.pixel(p) == ring ? 1 : 0;
            }
            changed += contrastRatio(QColor(focused.pixel(p)), QColor(unfocused.pixel(p))) >= 3 ? 1 : 0;
        }
    }
    f.coverage = twoPixels ? double(onRing) / twoPixels : 0;
    f.changed = twoPixels ? double(changed) / twoPixels : 0;
    const std::vector<QRgb> around = pixelsAt(focused, edge(area.adjusted(-1, -1, 1, 1), 0));
    // With no pixels around the control inside the image, the ring is compared with itself and so
    // cannot count as seen.
    f.outside = QColor(around.empty() ? ring : mostCommon(around));
    f.inside = QColor(mostCommon(pixelsAt(focused, edge(area, std::max(2, f.thickness)))));
    f.againstOutside = contrastRatio(f.ring, f.outside);
    f.againstInside = contrastRatio(f.ring, f.inside);
    return f;
}

} // namespace fr::test
