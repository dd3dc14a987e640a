#pragma once
// GIF files written for the tests and the benchmarks, Qt having no GIF writer: one frame whose
// indices are coded as encoders code them, and files that cost a reader work out of all
// proportion to their size.

#include <QByteArray>
#include <QImage>

namespace fr::test {

struct GifOptions {
    // After the frame's last pixel the stream runs on: this many more codes, each standing for
    // the longest string the table can hold (4,091 indices with a table of four colors).
    qint64 codesPastTheFrame = 0;
    bool interlaced = false;
};

// One frame of an Indexed8 picture, with its color table (of 4, 16 or 256 entries, the fewest
// that hold its colors), LZW-coded with a clear code whenever the table is full.
QByteArray gifFile(const QImage& indexed, const GifOptions& options = {});

} // namespace fr::test
