#pragma once

// A JPEG's scans after the first, walked before anything is decoded, so that a file of too
// much work, or of scans that should not be there, is refused before any of it is done.

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include "pictures/budget.h"
#include "pictures/picturefile.h"

namespace fr::jpeg {

struct ScanPlan {
    qint64 blocks = 0; // of the scans after the first
    int scans = 0;
    qint64 bytes = 0;      // walked
    bool stopped = false;  // by the meter, on the way
    bool repeated = false; // a scan sends again terms that an earlier one sent
};

// The blocks a scan of these components passes: those of its one component, or of the MCUs of
// an interleaved scan, which pad each component to whole MCUs.
qint64 scanBlocks(const jpeg_decompress_struct& info, const jpeg_component_info* const* comps, int count);
// Those of the scan libjpeg has just started.
qint64 scanBlocks(const jpeg_decompress_struct& info);

// The scans after the first, by walking the rest of the file once before anything is decoded:
// each scan's entropy-coded data is passed to its next marker, other segments by their length.
// Reading counts on the meter. A file that ends or breaks off early ends the plan there; the
// decode then finds the damage.
ScanPlan planScans(const PictureFile& file, qint64 from, const jpeg_decompress_struct& info, WorkMeter& meter);

} // namespace fr::jpeg
