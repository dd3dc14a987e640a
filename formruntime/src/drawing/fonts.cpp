/*
 * Turns a layout table's font into a QFont whose family is installed here. makeFont fills in a
 * missing name or size, takes the family from substituteFamily and the height from pointsToPixels.
 */
#include "drawing/fonts.h"

#include <QFontDatabase>
#include <cmath>
#include <utility>

#include "core/units.h"

namespace fr {
namespace {

// The fonts the layout tables name, mapped to installed ones that carry Cyrillic letters and
// read closest on screen.
constexpr std::pair<const char*, const char*> kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"Arial Black", "DejaVu Sans"},
    {"Courier New", "Liberation Mono"},
    {"Courier New CYR", "Liberation Mono"},
    {"News Gothic MT", "PT Sans"},
    {"CyrillicGaramond", "EB Garamond"},
    {"CyrillicOld", "Old Standard TT"},
    {"ArbatC", "PT Sans Narrow"},
};

// Must stay a key of kSubstitutes: substituteFamily falls back on it by calling itself, and the
// table entry is what ends that recursion.
constexpr const char* kDefaultFamily = "MS Sans Serif";
constexpr double kDefaultPoints = 8.25;

} // namespace

QString substituteFamily(const QString& family)
{
    for (const auto& [from, to] : kSubstitutes) {
        if (family.compare(QLatin1String(from), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(to);
    }
    // The table is searched first, so a listed name is replaced even where that font is installed.
    return QFontDatabase::hasFamily(family) ? family : substituteFamily(QLatin1String(kDefaultFamily));
}

// At 96 dpi the default 8.25 points become 8.25 * 96 / 72 = 11 pixels; tiny sizes stop at 1, as Qt
// takes no pixel size of 0.
int pointsToPixels(double points) { return std::max(1, static_cast<int>(std::lround(points * units::kPixelsPerPoint))); }

QFont makeFont(const Font& font)
{
    QFont f(substituteFamily(QString::fromUtf8(font.name ? font.name : kDefaultFamily)));
    f.setPixelSize(pointsToPixels(font.size > 0 ? font.size : kDefaultPoints));
    f.setBold(font.style & Bold);
    f.setItalic(font.style & Italic);
    return f;
}

} // namespace fr
