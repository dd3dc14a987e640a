#include "drawing/brokenpicture.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace fr {
namespace {

constexpr QSizeF kDesign(22, 17);

// A frame of 19 x 14 pixels torn from top to bottom along a crack: the half left or right of it.
QPainterPath half(bool left)
{
    QPainterPath path;
    path.moveTo(10.5, 0.5);
    path.lineTo(8.5, 5);
    path.lineTo(11.5, 9);
    path.lineTo(9.5, 14.5);
    const qreal side = left ? 0.5 : 19.5;
    path.lineTo(side, 14.5);
    path.lineTo(side, 0.5);
    path.closeSubpath();
    return path;
}

// What the picture shows, a sun over two hills.
void paintScene(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(5, 5), 2, 2);
    QPainterPath hills;
    hills.moveTo(0.5, 14.5);
    hills.lineTo(6, 8);
    hills.lineTo(10, 12);
    hills.lineTo(14.5, 7);
    hills.lineTo(19.5, 12.5);
    hills.lineTo(19.5, 14.5);
    hills.closeSubpath();
    p.drawPath(hills);
}

} // namespace

void paintBrokenPicture(QPainter& p, const QRect& area, const QColor& ink)
{
    if (area.isEmpty())
        return;
    const qreal scale = std::min({1.0, area.width() / kDesign.width(), area.height() / kDesign.height()});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // On whole pixels, so that its lines stay sharp.
    const QPointF corner = QRectF(area).center() - QPointF(kDesign.width(), kDesign.height()) * scale / 2;
    p.translate(std::floor(corner.x()), std::floor(corner.y()));
    p.scale(scale, scale);
    // The right half has slipped 2 pixels down and right.
    for (const auto& [left, shift] : {std::pair(true, QPointF(0, 0)), std::pair(false, QPointF(2, 2))}) {
        const QPainterPath outline = half(left);
        p.save();
        p.translate(shift);
        p.setClipPath(outline);
        paintScene(p, ink);
        p.setClipping(false);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        p.restore();
    }
    p.restore();
}

} // namespace fr
