#pragma once
#include <QByteArray>

namespace fr::palettes {

// One rule for every format: an index past the end of a picture's palette shows opaque black,
// as the BMP and PNG decoders and pixels::showable have it. Qt's GIF reader would show white
// there, so this fills a GIF's short tables out with black before Qt reads it: its global colour
// table and the first image's local one, to 256 entries. A file whose structure does not parse
// as far as its tables is left as it is; Qt then judges it. A GIF with no table at all is left
// alone: Qt shows its indices as transparent black.
void fillOutGif(QByteArray& file);

} // namespace fr::palettes
