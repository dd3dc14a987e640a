#pragma once
#include <QByteArray>
#include <QSize>
#include <vector>

#include "pictures/budget.h"
#include "pictures/palettes.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

namespace fr::qtwork {

// Qt's image readers count no work as they go, and some of them (libtiff's, libwebp's) do what
// a picture costs in a call that nothing can stop. So a picture read through Qt is counted
// before Qt reads it, from what the file holds, at prices measured for each format
// (bench/units.cpp), and a decode is stopped by the time it takes at each read Qt makes.

// Before Qt's reader reads a header, for a format Qt's reader reads: a failure where that header
// alone would cost more than a header may (a PNM whose numbers lie behind more than
// kMaxPnmHeaderBytes of space and comments, a TIFF of more than kMaxTiffPieces strips or tiles).
Result<bool> headerFits(const PictureFile& file, const QByteArray& format);

// What Qt's reader is to read in place of the file as it stands (a GIF's short color tables
// filled out, its first frame's stream cut where the frame is full), and the work it will do.
struct Reading {
    std::vector<palettes::Splice> splices;
    qint64 work = 0; // units, beside what was spent on the meter finding it
};
// A failure when the file's data is of a kind whose work cannot be foreseen (a TIFF whose JPEG
// pieces are progressive or arithmetic-coded, or of more scans than components), or when the
// meter stops the look at the file.
Result<Reading> reading(const PictureFile& file, const QByteArray& format, QSize size, WorkMeter& meter);

} // namespace fr::qtwork
