#pragma once
// A picture as its decoder scales it, before a stretched frame's own scaling.

#include <QSize>

#include "pictures/pictureresult.h"

namespace fr {
class PictureData;
}

namespace fr::test {

// Upright and at least target in both directions where the picture is that large, through the
// decoder's own scaling (a JPEG's M/8, a BMP's whole factor). With the whole work budget and no
// cancel flag.
DecodeResult decodeCovering(const PictureData& data, QSize target);

} // namespace fr::test
