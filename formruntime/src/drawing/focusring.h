#pragma once
#include <QWidget>

namespace fr {

// Areas the style draws no focus for (a list with no current row, a picture box) show it with
// a ring in the highlight color, two pixels wide, along the edge of the widget painted on.
void paintFocusRing(QWidget* paintedOn, const QPalette& palette);

} // namespace fr
