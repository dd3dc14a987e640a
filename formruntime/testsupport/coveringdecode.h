#pragma once
// A picture as its decoder scales it, before a stretched frame's own scaling.

#include <QImage>
#include <QSize>
#include <QString>

namespace fr {
class PictureData;
}

namespace fr::test {

// Upright and at least target in both directions where the picture is that large, through the
// decoder's own scaling (a JPEG's M/8, a BMP's whole factor); null with the reason when it
// fails. With the whole work budget and no cancel flag.
QImage decodeCovering(const PictureData& data, QSize target, QString* why);

} // namespace fr::test
