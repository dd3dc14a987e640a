#pragma once
#include <QByteArray>
#include <functional>
#include <vector>

namespace fr::palettes {

// One rule for every format: an index past the end of a picture's palette shows opaque black,
// as the BMP and PNG decoders and pixels::showable have it. Qt's GIF reader would show white
// there, so Qt is given a file whose short tables are filled out with black. A file whose
// structure does not parse as far as its tables is left as it is; Qt then judges it.
//
// The changes are told, not made: what Qt reads is the file with them applied as it reads, so
// that a file is never held whole for the sake of a few hundred bytes of palette.

// A change to the file: from `at`, `removed` of its bytes give way to `inserted`.
struct Splice {
    qint64 at = 0;
    qint64 removed = 0;
    QByteArray inserted;
};
// Reads up to n bytes of the file from offset into buffer; fewer at its end, -1 on an error.
using ReadAt = std::function<qint64(qint64 offset, char* buffer, qint64 n)>;

// A GIF's global color table and the first image's local one, to 256 entries. A GIF with no
// table at all is left alone: Qt shows its indices as transparent black.
std::vector<Splice> fillOutGif(const ReadAt& read, qint64 size);

// Where a GIF's first image descriptor starts, past its screen's color table and the extensions
// before it; -1 where the file does not parse as far.
qint64 gifFirstImage(const ReadAt& read, qint64 size);

} // namespace fr::palettes
