#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>

namespace fr::pixels {

// Plain single-threaded loops over 32-bit pixels. Qt's own smooth scaling and format conversion
// hand large images to worker threads and wait for them, which never returns when a thread
// cannot be started; these never wait on anything.

// src at exactly target: each pixel the mean of the area it covers when shrinking, interpolated
// between neighbours when growing. Format_RGB32 and Format_ARGB32_Premultiplied keep their
// format; any other is first made showable. Null when the memory is not there.
// area, where valid, is the part of src the picture covers, in src's pixels: a picture reduced
// by a factor that does not divide its size ends in a column and a row that hold less than a
// whole pixel of it (the last ones, or the first once it is turned upright), which weigh only
// what they hold.
QImage scaled(const QImage& src, QSize target, QRectF area = {});

// Turned and mirrored from the way the file stores it to upright, by the Exif orientation 1..8.
QImage upright(const QImage& src, int orientation);
bool turnsSideways(int orientation); // orientations 5..8 swap width and height
// Where area of a stored image of that size lies once upright() has turned it.
QRectF uprightArea(const QRectF& area, QSize stored, int orientation);

// Any image a Qt reader gives, as Format_RGB32, or Format_ARGB32_Premultiplied where it has
// alpha; Format_ARGB32 is premultiplied in place, with no second copy. An index past a
// palette's end reads as black instead of past the table.
QImage showable(QImage src);

} // namespace fr::pixels
