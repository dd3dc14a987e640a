#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

namespace fr::bmp {

// The file starts with "BM"; what follows is judged by readHeader.
bool looksLikeBmp(const QByteArray& head);

// The picture's size from its header, or the failure: an unreadable header, a size
// of none or beyond kMaxPixels, a depth or compression that is not read, or a run-length file
// whose data is too short to write that many pixels. A file too short for its palette, its
// bit-field masks or its uncompressed rows, or whose data offset points into the header or
// palette, is refused here too, as damaged.
Result<QSize> readHeader(const PictureFile& file);

// Decodes into Format_RGB32, top row first, whatever the file's row order; where bit fields give
// an alpha mask and some pixel is not opaque, into Format_ARGB32_Premultiplied. With atLeast valid,
// the picture is reduced by the largest whole factor k >= 1 with ceil(width / k) >=
// atLeast.width() and ceil(height / k) >= atLeast.height(), to ceil(width / k) x
// ceil(height / k): a picture smaller than atLeast stays at full size, a side of atLeast of 1 or
// less binds nothing, and k never exceeds the larger side. Each pixel is the rounded mean of its
// k x k block (of premultiplied values), counted from the top left; blocks on the right and
// bottom edges are the mean of the pixels they hold. A failure when the data is damaged (it ends early, or leaves
// a pixel unwritten), when the decode would take more than budget bytes (the image and its row
// buffers), when the memory for the image is not there (NoMemory), or when the meter, if one is
// given, says stop (cancelled, or more time taken than it allows; checked once per row). The
// decode's work is counted by its caller, from the header.
DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter* meter);

} // namespace fr::bmp
