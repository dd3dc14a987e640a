#pragma once
#include <QtGlobal>
#include <array>

#include "pictures/picturefile.h"
#include "pictures/progressivefile.h"
#include "pictures/rowplane.h"
#include "pictures/scanbits.h"

// The scans' decoding of the eighth-scale reading (eighthscalesource.h), as libjpeg decodes them
// (jdphuff.c), down to the 16-bit wrap of a coefficient, so that the terms handed on are the
// ones libjpeg would hold; whatever libjpeg would warn of or fail on is Unreadable.

namespace fr::jpeg::eighth {

// A scan being decoded along with the rows.
struct ScanDecoder {
    const Scan* scan;
    ScanBits bits;
    std::array<int, 4> lastDc{};
    unsigned eobrun = 0, restartsToGo = 0;
    int nextRestart = 0;

    ScanDecoder(const Scan& s, const PictureFile& file) : scan(&s), bits(file, s.data), restartsToGo(s.restartInterval) {}

    // Before each MCU, as libjpeg's process_restart.
    void beforeMcu();

    // Of the next blocks of an AC scan, up to count in one row, how many an end-of-band run
    // passes over with nothing to read: in a first scan any, in a refinement scan those with
    // no term in the band yet (nonzero, by block; inRow, of all the row's blocks).
    int skippable(int count, const quint64* nonzero, quint64 inRow);

    void block(int place, RowPlane& p, int row, int x);

    // Keep false: the terms are not written, only which are not zero.
    template <bool Keep>
    void acFirst(qint16* b, quint64& nonzero);

    // A refinement's correction bit for a term that is not zero, and stays so.
    void correct(qint16& c, int p1);

    template <bool Keep>
    void acRefine(qint16* b, quint64& nonzero);
};

} // namespace fr::jpeg::eighth
