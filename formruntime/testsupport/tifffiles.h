#pragma once
// TIFF files written for the tests, as Qt's writer makes none of these kinds: grey pictures cut
// into strips of a row or more, and a JPEG-compressed one, each strip a JPEG stream.

#include <QByteArray>

namespace fr::test {

// A grey 8-bit picture of width x height in strips of rowsPerStrip rows, its pixels all zero,
// uncompressed.
QByteArray tiffOfStrips(int width, int height, int rowsPerStrip);
// A grey picture of width x height in one JPEG-compressed strip: the grey JPEG given, whole.
QByteArray tiffOfJpeg(const QByteArray& greyJpeg, int width, int height);

} // namespace fr::test
