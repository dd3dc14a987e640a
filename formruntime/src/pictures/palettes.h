#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace fr::palettes {

// One rule for every format: an index past the end of a picture's palette shows opaque black,
// as the BMP decoder and pixels::showable have it. Qt's PNG reader would show entry 0 there
// (and libpng warn) and its GIF reader white, so these fill a file's short tables out with black
// before Qt reads it. A file whose structure does not parse as far as its tables is left as it
// is; Qt then judges it.

// A palette PNG's PLTE chunk, to all 2^depth entries.
void fillOutPng(QByteArray& file);
// A GIF's global color table and the first image's local one, to 256 entries. A GIF with no
// table at all is left alone: Qt shows its indices as transparent black.
void fillOutGif(QByteArray& file);

// The CRC-32 that ends a PNG chunk, over its type and data.
quint32 pngCrc(QByteArrayView typeAndData);

} // namespace fr::palettes
