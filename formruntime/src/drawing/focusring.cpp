#include "drawing/focusring.h"

#include <QPainter>

namespace fr {

void paintFocusRing(QWidget* paintedOn, const QPalette& palette)
{
    QPainter p(paintedOn);
    QPen pen(palette.color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawRect(QRectF(paintedOn->rect()).adjusted(1, 1, -1, -1));
}

} // namespace fr
