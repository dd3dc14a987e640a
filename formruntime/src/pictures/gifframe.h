#pragma once
#include <QtGlobal>
#include <vector>

#include "pictures/budget.h"
#include "pictures/palettes.h"

namespace fr::gif {

// The first frame of a GIF as Qt's reader is to read it. Qt's reader goes through every pixel
// its LZW stream codes, also those past the frame, where once the table is full a 12-bit code
// stands for up to 4,091 of them: a stream that runs on holds it without end. So the stream is
// walked first, code by code, counting the pixels each code stands for as Qt's reader does; where
// the frame is full the stream is cut (the sub-block there shortened, the frame ended, the file
// ended), so that Qt's reader goes through at most a code's string past the frame.
struct FirstFrame {
    std::vector<palettes::Splice> cut; // none where the stream ends within the frame
    qint64 pixels = 0;                 // that Qt's reader goes through, the cut made
    bool stopped = false;              // by the meter, on the way
};

// The walk counts on the meter as it reads, a unit for every kGifBytesPerUnit bytes of the
// stream; a file that does not parse as far as its first frame's stream is left as it is, for
// Qt's reader to judge.
FirstFrame firstFrame(const palettes::ReadAt& read, qint64 size, WorkMeter& meter);

} // namespace fr::gif
