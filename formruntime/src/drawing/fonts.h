#pragma once
#include <QFont>
#include <QString>

#include "formruntime/layout.h"

namespace fr {

QString substituteFamily(const QString& family); // an installed family with Cyrillic letters
QFont makeFont(const Font& font);                // the table's font; not set gives the default font
int pointsToPixels(double points);               // at 96 dpi, in device-independent pixels

} // namespace fr
