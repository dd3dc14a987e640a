#pragma once
// Sample photographs for the nature album: a theme's animals drawn in its own colors, the
// picture's number large in a corner and the theme's name along the bottom.

#include <QImage>
#include <QSize>
#include <QString>

#include "themes.h"

namespace photos {

constexpr int kThemes = int(Themes.size());
// The album's folders, letter for letter, from its theme table.
QString themeFolder(int theme);
// Theme 0..3, number 1..3; grain 0 draws clean shapes, more adds a photograph's noise (and
// its entropy, which is what a decoder's time goes into).
QImage draw(int theme, int number, QSize size, int grain = 6);

} // namespace photos
