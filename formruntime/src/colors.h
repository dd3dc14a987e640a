#pragma once
#include <QColor>
#include <QPalette>
#include <optional>

#include "formruntime/layout.h"

namespace fr {

// &H00BBGGRR& is that RGB colour; &H800000nn& is system colour nn, taken from the palette.
// Without a palette, system colours come from the application's.
QColor toQColor(Color color, const QPalette* palette = nullptr);
// The table's colour, or the window system's colour for that role where the table gives none.
QColor colourOr(const std::optional<Color>& colour, QPalette::ColorRole fallback);

} // namespace fr
