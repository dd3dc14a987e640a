#pragma once
#include <QtGlobal>
#include <vector>

#include "pictures/palettes.h"

namespace fr::tiff {

// What a TIFF's first directory, the one Qt's reader shows, says of the picture's data: read
// here, apart from libtiff, so that what the data will cost is known before libtiff reads it.
struct Directory {
    qint64 pieces = 0; // strips, or tiles, each of which libtiff reads and decodes on its own
    int compression = 1;
    // Where each piece lies, when asked for; a piece past the file's end is cut to it.
    std::vector<qint64> offsets, lengths;
};

// The directory, classic or BigTIFF, or nothing where the file does not parse as far (Qt's
// reader then judges it). With pieces, their offsets and lengths too, when the file holds them
// whole.
bool readDirectory(const palettes::ReadAt& read, qint64 size, Directory* directory, bool pieces = false);

// JPEG compression, for which libjpeg decodes each piece as a JPEG stream of its own.
constexpr int kJpegCompression = 7;

} // namespace fr::tiff
