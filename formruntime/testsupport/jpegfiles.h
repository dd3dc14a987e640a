#pragma once
// Small JPEG files of every kind a camera or an editor writes, made with libjpeg, for tests and
// the picture fuzzer's seeds.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace fr::test {

struct JpegOptions {
    enum class Colors { Rgb, Grey, Cmyk, Ycck }; // CMYK and YCCK carry the Adobe marker
    enum class Sampling { S444, S422, S420 };    // chroma of RGB pictures (stored as YCbCr)

    int width = 16;
    int height = 12;
    Colors colors = Colors::Rgb;
    Sampling sampling = Sampling::S420;
    bool progressive = false;
    // The scans of a progressive file: libjpeg's own script (the DC terms of all components in
    // one scan, their last bit in a refinement scan late in the file), or one of ours: the DC
    // terms whole in one scan, the DC terms a scan per component each with its refinement, or
    // AC terms never refined to their last bit. Ours send each component's AC terms in a first
    // and (but the last) a refinement scan.
    enum class Progression { Libjpeg, DcWhole, DcPerComponent, AcUnrefined };
    Progression progression = Progression::Libjpeg;
    // A scan script of its own, when not empty: each scan's components (by frame index, rising),
    // its band and its bits, in the file's order.
    struct Scan {
        std::vector<int> components;
        int ss = 0, se = 0, ah = 0, al = 0;
    };
    std::vector<Scan> script;
    // Each component's sampling factors, h << 4 | v, where not 0: over the sampling above.
    std::array<int, 4> factors{};
    bool arithmetic = false;
    int restartRows = 0;        // a restart marker every that many MCU rows; 0 none
    int restartMcus = 0;        // a restart marker every that many MCUs, over restartRows
    int orientation = 0;        // Exif orientation 1..8; 0 writes no Exif segment
    bool exifBigEndian = false; // the Exif block in Motorola byte order
    int quality = 75;
    bool flat = false; // one color all over, in place of the pattern
};

// A whole file; a color pattern that differs in every pixel, so a wrong decode shows.
QByteArray jpegFile(const JpegOptions& options = {});

// The same picture, progressive, as `jpegtran -progressive` makes it: the coefficients as
// they are, in libjpeg's own scan script.
QByteArray progressiveCopy(const QByteArray& jpeg);
// The same coefficients arithmetic-coded, as `jpegtran -arithmetic` makes them, progressive or
// in one scan.
QByteArray arithmeticCopy(const QByteArray& jpeg, bool progressive);

// libjpeg's own decode of the whole file at eighths/8 of its size, in the colors the runtime
// shows: CMYK, which Adobe writes inverted, multiplied out to RGB. Null when libjpeg fails.
// damaged, when given, tells whether libjpeg warned of picture data missing on the way (a scan
// cut short, a restart marker out of step, the file's end), which the runtime refuses.
QImage libjpegDecode(const QByteArray& jpeg, int eighths, bool* damaged = nullptr);

// A grey progressive JPEG of width x height of acScans AC scans, each one end-of-band run over
// every block, and no DC scan: little data, and every scan passes every block. The kind of file
// that costs work out of all proportion to its size, and yet a progression libjpeg takes as
// right: the AC terms in bands, each band sent to its last bit in a first scan and refinements
// (at most 14 scans a band, 882 in all); or, not refined, each scan a band of its own sent but
// to its last bit (at most 63 scans).
QByteArray jpegOfScans(int width, int height, int acScans, bool refined = true);

// A grey JPEG of width x height in one scan whose every term is large and random, as no picture
// is: arithmetic-coded, about 2,000 of the coder's decisions a block, which costs libjpeg some
// 4 us a block for a file of 8 bytes a block.
QByteArray jpegOfLargeTerms(int width, int height);

// Progressive JPEGs of every kind the eighth-scale reading meets, each with its name: every
// sampling, scan script (libjpeg's, ours, and random ones of successive bits and split bands),
// restart interval and color space, of sizes from 1 x 1 up, count of them drawn from seed.
std::vector<std::pair<QString, QByteArray>> progressiveVariety(int count, unsigned seed);

// Any JPEG with an Exif segment holding the orientation tag put right after its start marker.
QByteArray withOrientation(QByteArray jpeg, int orientation, bool bigEndian);
// Any JPEG with its frame header's size fields set to what a hostile file claims.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height);

} // namespace fr::test
