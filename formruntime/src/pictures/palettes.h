#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

namespace fr::palettes {

// One rule for every format: an index past the end of a picture's palette shows opaque black,
// as the BMP decoder and pixels::showable have it. Qt's PNG reader would show entry 0 there
// (and libpng warn) and its GIF reader white, so Qt is given a file whose short tables are filled
// out with black. A file whose structure does not parse as far as its tables is left as it is;
// Qt then judges it.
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

// A palette PNG's PLTE chunk, to all 2^depth entries.
std::vector<Splice> fillOutPng(const ReadAt& read, qint64 size);
// A GIF's global colour table and the first image's local one, to 256 entries. A GIF with no
// table at all is left alone: Qt shows its indices as transparent black.
std::vector<Splice> fillOutGif(const ReadAt& read, qint64 size);

// The CRC-32 that ends a PNG chunk, over its type and data.
quint32 pngCrc(QByteArrayView typeAndData);

} // namespace fr::palettes
