#pragma once
#include <QtGlobal>
#include <array>
#include <vector>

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

    // Of an interleaved scan, which holds DC terms only, a row of MCUs into the planes of the
    // frame's components (by frame index).
    void mcuRow(std::vector<RowPlane>& planes, const std::vector<Component>& components, int mcusPerRow);

    // Of a scan of one component, the blocks x to end - 1 of the plane's block row; the units
    // of work taken, one a block decoded and one a run of blocks passed over.
    qint64 blocks(RowPlane& p, int row, int x, int end);

    // Two refinement scans whose terms are not kept, each over a block row of its own plane,
    // blocks 0 to end - 1, their symbols taking turns, so that the processor works on both at
    // once; the units of work of both.
    static qint64 refineTogether(ScanDecoder& a, RowPlane& pa, int rowA, ScanDecoder& b, RowPlane& pb, int rowB, int end);

    // Before each MCU, as libjpeg's process_restart.
    void beforeMcu(BitCursor& c);

private:
    void dcFirst(BitCursor& c, int place, qint16* b);

    // Of the next blocks of an AC scan, up to count in one row, how many an end-of-band run
    // passes over with nothing to read: in a first scan any, in a refinement scan those with
    // no term in the band yet (nonzero, by block; inRow, of all the row's blocks).
    int skippable(int count, const quint64* nonzero, quint64 inRow);

    // A component whose AC terms an eighth does not use (Keep false) keeps only which are not
    // zero, for its refinement scans: its scans are decoded all the same, to fail where libjpeg
    // would.
    template <bool Keep, bool Refine>
    qint64 acBlocks(RowPlane& p, int row, int x, int end);
    template <bool Keep>
    void acFirst(BitCursor& c, qint16* b, quint64& nonzero);
    template <bool Keep>
    void acRefine(BitCursor& c, qint16* b, quint64& nonzero);
    // A refinement's correction bits, one for each term that is not zero at the places of mask
    // (zigzag places as bits), in their order.
    template <bool Keep>
    void correct(BitCursor& c, qint16* b, quint64 mask) const;
};

} // namespace fr::jpeg::eighth
