#pragma once
#include <QSize>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

#include "pictures/budget.h"
#include "pictures/eighthscalesource.h"
#include "pictures/huffmantable.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

// The frame and the scans of a progressive JPEG, as the eighth-scale reading (eighthscalesource.h)
// reads them from its markers: the frame, the tables as each scan finds them, and each scan's
// place in the file.

namespace fr::jpeg::eighth {

// Zigzag order to natural order.
constexpr std::array<quint8, 64> kNatural = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
    13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63};

constexpr int kBlocksInMcu = 10; // the most an interleaved scan may hold, here and in libjpeg

struct Component {
    int id = 0, h = 1, v = 1, quantSlot = 0;
    int widthInBlocks = 0, heightInBlocks = 0;
    bool latched = false;
    std::array<quint16, 64> quant{}; // natural order, as the component's first scan found it
    std::array<int, 64> coefBits;    // as libjpeg's coef_bits: the lowest bit sent, -1 for none
    Component() { coefBits.fill(-1); }
};

struct Scan {
    std::vector<int> components; // frame indices, in the scan's order
    int ss = 0, se = 0, ah = 0, al = 0;
    unsigned restartInterval = 0;
    qint64 data = 0;                                           // where the entropy-coded data starts
    std::array<std::shared_ptr<const HuffmanTable>, 4> dc, ac; // by place in the scan
    bool isDc() const { return ss == 0; }
};

// The frame and the scans of a progressive file, read from its markers.

struct ProgressiveFile {
    int width = 0, height = 0;
    std::vector<Component> components;
    int maxH = 1, maxV = 1, mcusPerRow = 0, mcuRows = 0;
    bool sawJfif = false, sawAdobe = false;
    int adobeTransform = 0;
    std::vector<Scan> scans;

    // The file's markers front to back, to its end marker when it serves. Whole for a file to
    // decode as ever; a failure for one to refuse (more than kMaxScans scans). Throws Unreadable
    // or Stopped.
    Result<EighthScaleSource::Opened> read(const PictureFile& file, WorkMeter& meter, QSize atLeast);
};

} // namespace fr::jpeg::eighth
