#pragma once
// BMP files written for the decoder's tests and the picture fuzzer's seed corpus: every depth,
// header and compression the decoder reads, and streams broken on purpose.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace fr::test {

// How a BMP file is written; the defaults give a plain bottom-up 24-bit file with a 40-byte
// header and its pixels right after it.
struct BmpOptions {
    enum class Compression { None, RunLength, BitFields, AlphaBitFields };
    enum class Encoding { Runs, Absolute }; // run-length: runs of one index only, or absolute stretches where they fit
    enum class Fault {
        None,
        EarlyEndOfBitmap, // end-of-bitmap after the first stored row
        EarlyEndOfLine,   // the first stored row ends a pixel short
        Delta,            // a delta skips two pixels of the first stored row
        RunsOut,          // the data stops half way, with no end-of-bitmap
        RowOverflow,      // the first stored row runs one pixel past its padding
        IntoPadding,      // every row coded out to its padded width with index 0, as some writers do
        NoEndOfBitmap,    // the data stops right after the last pixel (well formed for the decoder)
    };

    int depth = 24;                              // 1, 2, 4, 8 (indices of a Format_Indexed8 image), 16, 24 or 32
    int headerSize = 40;                         // 12, 16, 64, 40, 52, 56, 108, 124; any other size gets the 40-byte fields, cut or padded
    Compression compression = Compression::None; // RunLength gives RLE8 at depth 8, RLE4 at depth 4
    std::optional<quint32> compressionField;     // written in place of the value compression gives
    std::array<quint32, 4> masks{};              // bit fields (red, green, blue, alpha); all zero: 5-6-5 or 8-8-8
    int paletteEntries = -1;                     // entries written: -1 the image's color table, padded with grey
    std::optional<quint32> colorCount;           // the header's count: by default 0 for 2^depth entries, else the entries
    Encoding encoding = Encoding::Runs;
    Fault fault = Fault::None;
    bool topDown = false;                // a negative height, rows stored top first
    std::optional<quint32> dataOffset;   // by default right after the palette; past it, zeros fill the gap
    std::optional<qint32> width, height; // written in place of the image's own
};

// The file for image: an indexed image (Format_Indexed8, its color table the palette) for
// depths up to 8, any other image for 16 to 32 bits, each channel rounded to its mask's width.
QByteArray bmpFile(const QImage& image, const BmpOptions& options = {});

// Small pictures (7 x 5 unless a variant needs more) with odd widths, so row padding shows.
QImage indexedSample(int colors, int indices, QSize size = QSize(7, 5)); // indices below `indices`
QImage rgbSample(QSize size = QSize(7, 5));                              // every channel 0 or 255
QImage rgbSampleLevels(int step, QSize size = QSize(7, 5));              // channels multiples of step
QImage rgbaSample(QSize size = QSize(7, 5));                             // rgbSample with alpha from 0 to 255
QImage rgbaSampleLevels(int step, QSize size = QSize(7, 5));             // rgbSampleLevels with alpha of such levels too

// An indexed picture as a BMP shows it: the first `entries` colors of its table (all with -1),
// black for any index past them.
QImage shownAsRgb(const QImage& indexed, int entries = -1);
// A picture of 16 or 32 bits as a BMP with an alpha mask shows it: premultiplied, or Format_RGB32
// where every pixel is opaque.
QImage shownWithAlpha(const QImage& image);

// One file of each kind the decoder must read or refuse, for the tests and the fuzzer's seeds.
struct BmpVariant {
    QString name; // the seed is bmp_<name>.bmp
    QByteArray bytes;
    QImage shows;   // what it decodes to (as shownWithAlpha gives it), null when it is refused
    QString reason; // why it is refused
};
std::vector<BmpVariant> bmpVariants();

} // namespace fr::test
