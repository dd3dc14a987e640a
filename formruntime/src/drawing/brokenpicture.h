#pragma once
#include <QColor>
#include <QPainter>
#include <QRect>

namespace fr {

// The sign of a picture that cannot be shown, as image viewers draw one: a small picture torn
// in two, in ink, centred in area and never larger than its design's 20 x 16 pixels; smaller
// where area is.
void paintBrokenPicture(QPainter& p, const QRect& area, const QColor& ink);

} // namespace fr
