#pragma once
#include <QSize>
#include <QString>
#include <memory>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

struct jpeg_source_mgr;
struct jpeg_decompress_struct;

namespace fr::jpeg {

// At an eighth of its size libjpeg makes each 8 x 8 block one pixel from its DC term, and the
// color of a 4:2:0 picture two by two pixels from a few more of its terms. Of a baseline file it
// skips the rest as it goes; of a progressive file it first decodes every scan into a buffer of
// the whole picture's coefficients, since scans may come in any order.
//
// This source reads a progressive, Huffman-coded file's scans itself and hands libjpeg a single
// baseline scan of exactly the terms that the eighth-scale decode uses: the DC terms, and the AC
// terms of the components that libjpeg scales by a reduced transform; every scan is decoded, as
// libjpeg decodes it, so that it fails where libjpeg would. libjpeg then makes from it,
// coefficient for coefficient and so pixel for pixel, the picture it makes from the whole file,
// and with no buffer of the whole picture: the scans are decoded a row of blocks at a time, as
// libjpeg asks for the rows. libjpeg reads the scan's header; its terms go to libjpeg's blocks
// directly, in place of its entropy decoder, so that none is coded only to be decoded again.
class EighthScaleSource {
public:
    // Its work counts on the meter as it goes: the file read, and the blocks of the scans decoded.
    EighthScaleSource(const PictureFile& file, WorkMeter& meter);
    ~EighthScaleSource();
    EighthScaleSource(const EighthScaleSource&) = delete;
    EighthScaleSource& operator=(const EighthScaleSource&) = delete;

    enum class Opened {
        Serves, // source() holds the picture
        Whole,  // a file to decode as ever: not progressive, arithmetic-coded, needed beyond an
                // eighth, damaged, or holding anything else this does not read as libjpeg does
    };
    // Reads the file's markers, to its end marker when it serves. An invalid atLeast is the
    // picture's own size. A failure for a file to refuse: more than kMaxScans scans, the meter
    // stopped it, or would stop workAhead, libjpeg's own work on source() that it counts before
    // it decodes (given the header as libjpeg reads it), or the memory was not there.
    using WorkAhead = qint64 (*)(const jpeg_decompress_struct& info);
    Result<Opened> open(QSize atLeast, WorkAhead workAhead);

    jpeg_source_mgr* source(); // for libjpeg, once open() serves
    // Right after jpeg_start_decompress on source(): takes the place of libjpeg's entropy
    // decoder. Leaves through libjpeg's error handler when the file is not read so after all.
    static void takeOver(jpeg_decompress_struct* info);
    // The scans whose terms an eighth does not use, decoded for what libjpeg would find in them
    // alone, once open() serves: on any thread, also while libjpeg decodes from source() on
    // another. Their work counts on the meter at settle(), once both are done; until then
    // either stops once the two together pass what the meter had left.
    void checkUnused();
    void settle();
    qint64 workingBytes() const; // the most it holds while libjpeg reads
    // Set when the scans held what open() could not see (damaged data, say), the meter stopped
    // the reading, or the memory was not there (outOfMemory): the picture libjpeg made from the
    // source, if any, is not the file's. Unless the meter or the memory stopped it, the file is to
    // be decoded as ever.
    bool failed() const;
    bool outOfMemory() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace fr::jpeg
