#pragma once
// Picture files in the formats our own writers leave to Qt.

#include <QByteArray>
#include <QImage>

namespace fr::test {

QByteArray encoded(const QImage& image, const char* format, int quality = -1); // the file Qt writes for image
// A 1 x 1 GIF of two frames, red then blue; Qt writes no GIF of its own.
QByteArray twoFrameGif();

} // namespace fr::test
