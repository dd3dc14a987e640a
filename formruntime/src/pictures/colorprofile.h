#pragma once
#include <QByteArray>
#include <QImage>

#include "pictures/budget.h"

namespace fr::profile {

// A picture's pixels, taken as in the color space of the ICC profile it carries, into sRGB, as a
// viewer that manages color shows them: eog, through lcms2, with the perceptual intent, onto an
// sRGB screen. As there, only a profile of RGB colors is applied; a grey or CMYK one, or one that
// lcms2 cannot read, leaves the pixels as they are, as does no profile at all. The image is
// RGB32, ARGB32 or ARGB32_Premultiplied; premultiplied pixels are converted as the colors they
// stand for, which loses some of the darker ones' precision.
// Its work counts on the meter, a unit for every kProfilePixelsPerUnit pixels, before it is done;
// false, the image left half converted, when the meter stops it.
bool toSrgb(QImage& image, const QByteArray& icc, WorkMeter& meter);

} // namespace fr::profile
