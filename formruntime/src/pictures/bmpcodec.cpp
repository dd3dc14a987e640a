#include "pictures/bmpcodec.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "pictures/blockrows.h"
#include "pictures/filestream.h"

namespace fr::bmp {
namespace {

// Every field is taken into qint64 before any arithmetic: the largest products below are
// stride × height and width × height, each under 2^63 for any 32-bit field values.
constexpr qint64 kFileHeaderBytes = 14;
constexpr qint64 kLargestHeader = 124;
constexpr qint64 kLargestMaskBlock = 16; // four masks after a 40-byte header

QString unreadableHeader() { return QStringLiteral("unreadable BMP header"); }
QString truncated() { return QStringLiteral("damaged or truncated picture data"); }
QString unwritten() { return QStringLiteral("run-length data leaves pixels unwritten"); }
QString overflows() { return QStringLiteral("run-length data runs past the end of a row"); }

// The steps below are false with the reason in *failure.
bool fail(Failure* failure, const QString& reason)
{
    failure->why = reason;
    return false;
}

enum class Compression { None, Rle8, Rle4, BitFields };

// A color channel of a 16- or 32-bit pixel, scaled from its own width to 8 bits with rounding.
class Channel {
public:
    Channel() = default;
    explicit Channel(quint32 mask) : m_mask(mask)
    {
        if (mask == 0)
            return; // no such channel: it reads as 0
        m_shift = std::countr_zero(mask);
        m_bits = std::popcount(mask);
        m_max = (quint64(1) << m_bits) - 1;
        if (m_bits <= 8)
            for (quint64 v = 0; v <= m_max; ++v)
                m_table[v] = uchar((v * 255 * 2 + m_max) / (2 * m_max));
    }
    // A mask of one run of bits that a pixel of depth bits can hold.
    static bool usable(quint32 mask, int depth)
    {
        if (depth < 32 && (quint64(mask) >> depth) != 0)
            return false;
        if (mask == 0)
            return true;
        const quint64 run = quint64(mask) >> std::countr_zero(mask);
        return (run & (run + 1)) == 0;
    }
    uint operator()(quint32 pixel) const
    {
        const quint32 v = (pixel & m_mask) >> m_shift;
        return m_bits <= 8 ? m_table[v] : uint((quint64(v) * 255 * 2 + m_max) / (2 * m_max));
    }

private:
    quint32 m_mask = 0;
    int m_shift = 0;
    int m_bits = 0;
    quint64 m_max = 0;
    std::array<uchar, 256> m_table{};
};

struct Header {
    qint64 width = 0;
    qint64 height = 0; // rows, whatever their order
    bool topDown = false;
    int depth = 0;
    Compression compression = Compression::None;
    std::array<quint32, 4> masks{}; // red, green, blue, alpha, for 16 and 32 bits; no alpha mask, opaque
    qint64 paletteAt = 0;           // where the color table starts in the file
    int paletteEntries = 0;         // entries used; entries past them read as black
    int entryBytes = 4;
    qint64 dataAt = 0;
    qint64 stride = 0;      // a stored row with its padding to 4 bytes
    qint64 rowBytes = 0;    // the bytes of a row that hold pixels
    qint64 paddedWidth = 0; // run-length rows may be coded this far, to their padding; what lies past the width is dropped
    bool runLength() const { return compression == Compression::Rle8 || compression == Compression::Rle4; }
    bool alpha() const { return masks[3] != 0; }
};

bool knownHeaderSize(quint32 size)
{
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
    }
}

// The compression field as this decoder reads it, or false with the reason it is not read.
// OS/2 2.x headers (16 and 64 bytes) give 3 and 4 other meanings than Windows headers do.
bool readCompression(quint32 value, bool os2, int depth, Compression* out, Failure* failure)
{
    if (value == 0)
        *out = Compression::None;
    else if (value == 1)
        *out = Compression::Rle8;
    else if (value == 2)
        *out = Compression::Rle4;
    else if (os2 && value == 3)
        return fail(failure, QStringLiteral("OS/2 Huffman-coded BMP is not read"));
    else if (os2 && value == 4)
        return fail(failure, QStringLiteral("OS/2 RLE24 BMP is not read"));
    else if (!os2 && (value == 3 || value == 6))
        *out = Compression::BitFields; // 6 adds an alpha mask to a 40-byte header
    else if (!os2 && value == 4)
        return fail(failure, QStringLiteral("BMP with embedded JPEG is not read"));
    else if (!os2 && value == 5)
        return fail(failure, QStringLiteral("BMP with embedded PNG is not read"));
    else
        return fail(failure, QStringLiteral("BMP compression %1 is not read").arg(value));
    if ((*out == Compression::Rle8 && depth != 8) || (*out == Compression::Rle4 && depth != 4))
        return fail(failure, QStringLiteral("run-length compression %1 with depth %2 is not read").arg(value).arg(depth));
    if (*out == Compression::BitFields && depth != 16 && depth != 32)
        return fail(failure, QStringLiteral("bit fields with depth %1 are not read").arg(depth));
    return true;
}

// The file header and the info header as stored, up to the largest header with its masks.
struct Stored {
    std::array<uchar, kFileHeaderBytes + kLargestHeader + kLargestMaskBlock> bytes{};
    qint64 got = 0;          // of those, the bytes the file holds
    qint64 dataAt = 0;       // the pixel data's offset, as the file header gives it
    quint32 headerSize = 0;  // of the info header, which tells its version
    quint32 compression = 0; // the raw fields, 0 where the version has none
    quint32 colors = 0;
    const uchar* info() const { return &bytes[kFileHeaderBytes]; }
    bool os2() const { return headerSize == 16 || headerSize == 64; }
};

// The signature, and an info header of a known version that the file holds whole.
bool readSignature(const PictureFile& file, Stored* s, Failure* failure)
{
    s->got = file.read(0, s->bytes.data(), qint64(s->bytes.size()));
    if (s->got < 0)
        return fail(failure, QStringLiteral("read error"));
    if (s->got < kFileHeaderBytes + 4 || s->bytes[0] != 'B' || s->bytes[1] != 'M')
        return fail(failure, unreadableHeader());
    s->dataAt = qFromLittleEndian<quint32>(&s->bytes[10]);
    s->headerSize = qFromLittleEndian<quint32>(&s->bytes[14]);
    if (!knownHeaderSize(s->headerSize) || s->got < kFileHeaderBytes + qint64(s->headerSize))
        return fail(failure, unreadableHeader());
    return true;
}

// Size and depth where the header's version keeps them: 16-bit fields in the 12-byte core
// header, 32-bit ones (a negative height for top-down rows) in every later one.
bool readDimensions(Stored* s, Header* h, Failure* failure)
{
    const uchar* info = s->info();
    if (s->headerSize == 12) {
        h->width = qFromLittleEndian<quint16>(info + 4);
        h->height = qFromLittleEndian<quint16>(info + 6);
        h->depth = qFromLittleEndian<quint16>(info + 10);
        h->entryBytes = 3;
    } else {
        h->width = qFromLittleEndian<qint32>(info + 4);
        h->height = qFromLittleEndian<qint32>(info + 8);
        h->depth = qFromLittleEndian<quint16>(info + 14);
        if (s->headerSize >= 40) {
            s->compression = qFromLittleEndian<quint32>(info + 16);
            s->colors = qFromLittleEndian<quint32>(info + 32);
        }
    }
    if (h->width < 0)
        return fail(failure, unreadableHeader());
    h->topDown = h->height < 0;
    h->height = h->topDown ? -h->height : h->height; // 2^31 at most, held in 64 bits
    if (h->width == 0 || h->height == 0)
        return fail(failure, QStringLiteral("picture of no size"));
    if (h->width * h->height > kMaxPixels)
        return fail(failure, QStringLiteral("picture too large (%1 x %2)").arg(h->width).arg(h->height));
    return true;
}

// A depth and a compression that are read, together.
bool readEncoding(const Stored& s, Header* h, Failure* failure)
{
    switch (h->depth) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return fail(failure, QStringLiteral("BMP depth %1 is not read").arg(h->depth));
    }
    if (!readCompression(s.compression, s.os2(), h->depth, &h->compression, failure))
        return false;
    if (h->runLength() && h->topDown)
        return fail(failure, QStringLiteral("run-length picture stored top-down (not allowed)"));
    return true;
}

// The channel masks of 16 and 32 bits, and where the color table starts after them.
bool readMasks(const Stored& s, Header* h, Failure* failure)
{
    h->paletteAt = kFileHeaderBytes + s.headerSize;
    if (h->depth == 16)
        h->masks = {0x7C00, 0x03E0, 0x001F, 0};
    else if (h->depth == 32)
        h->masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    if (h->compression != Compression::BitFields)
        return true;
    // A 40-byte header is followed by its masks, the larger ones hold them: at the same place.
    // The alpha mask comes with compression 6 after a 40-byte header, and in headers of 56
    // bytes and more; without bit fields, as other readers do, no mask is read at all.
    const uchar* masks = s.info() + 40;
    if (s.headerSize == 40) {
        h->paletteAt += s.compression == 6 ? 16 : 12;
        if (s.got < h->paletteAt)
            return fail(failure, truncated());
    }
    const int count = (s.headerSize == 40 && s.compression == 6) || s.headerSize >= 56 ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        h->masks[size_t(i)] = qFromLittleEndian<quint32>(masks + std::ptrdiff_t(4) * i);
        if (!Channel::usable(h->masks[size_t(i)], h->depth))
            return fail(failure, QStringLiteral("unusable bit-field mask 0x%1").arg(h->masks[size_t(i)], 8, 16, QLatin1Char('0')));
    }
    return true;
}

// The color table of depths up to 8, which the file must hold, with the pixel data after it.
bool readPalette(const PictureFile& file, const Stored& s, Header* h, Failure* failure)
{
    qint64 tableEnd = h->paletteAt;
    if (h->depth <= 8) {
        const qint64 entries = s.colors == 0 || s.headerSize == 12 ? qint64(1) << h->depth : qint64(s.colors);
        if (entries > 256)
            return fail(failure, QStringLiteral("palette too large (%1 entries)").arg(entries));
        h->paletteEntries = int(std::min(entries, qint64(1) << h->depth)); // the rest can never be used
        tableEnd += entries * h->entryBytes;
    }
    if (file.size() < tableEnd)
        return fail(failure, truncated());
    if (s.dataAt < tableEnd)
        return fail(failure, QStringLiteral("pixel data offset inside the header or palette"));
    h->dataAt = s.dataAt;
    return true;
}

// Every run-length command takes at least two bytes and writes at most 255 pixels: an encoded
// run writes 1..255 pixels with two bytes, an absolute run of n pixels takes 2 + n (RLE8) or
// 2 + n/2 (RLE4) bytes, rounded up to even, and end-of-line, end-of-bitmap and deltas write none
// (a delta leaves pixels unwritten, which is damage). So data of D bytes writes at most
// 255 × floor(D / 2) pixels, and a picture of more is refused here.
bool checkRunLengthBound(qint64 data, const Header& h, Failure* failure)
{
    const qint64 commands = h.width * h.height / 255 + (h.width * h.height % 255 != 0);
    if (data / 2 < commands)
        return fail(failure, QStringLiteral("run-length data too short for %1 x %2 pixels").arg(h.width).arg(h.height));
    return true;
}

// The rows' layout, and data enough for them: uncompressed rows whole, run-length ones within
// the bound above.
bool readDataBounds(const PictureFile& file, Header* h, Failure* failure)
{
    const qint64 bits = h->width * h->depth; // 2^33 at most
    h->rowBytes = (bits + 7) / 8;
    h->stride = (bits + 31) / 32 * 4;
    const qint64 data = file.size() - h->dataAt;
    if (h->runLength()) {
        h->paddedWidth = h->stride * 8 / h->depth;
        return checkRunLengthBound(data, *h, failure);
    }
    // The last row may go without its padding.
    if (data < h->stride * (h->height - 1) + h->rowBytes)
        return fail(failure, truncated());
    return true;
}

// Reads and checks everything before the pixel data; readHeader and decode both go through
// here, so they agree on what a file is.
Result<Header> parse(const PictureFile& file)
{
    Stored s;
    Header h;
    Failure failure;
    if (readSignature(file, &s, &failure) && readDimensions(&s, &h, &failure) && readEncoding(s, &h, &failure) && readMasks(s, &h, &failure)
        && readPalette(file, s, &h, &failure) && readDataBounds(file, &h, &failure))
        return h;
    return failure;
}

using Palette = std::array<QRgb, 256>;

void indexedRow(
    const uchar* src, QRgb* dst, qint64 width, int depth, const Palette& palette) // NOLINT(bugprone-easily-swappable-parameters)
{
    if (depth == 8) {
        for (qint64 x = 0; x < width; ++x)
            dst[x] = palette[src[x]];
        return;
    }
    const int perByte = 8 / depth;
    const uint mask = (1u << depth) - 1;
    for (qint64 x = 0; x < width; ++x) {
        const int shift = 8 - depth * int(x % perByte + 1);
        dst[x] = palette[(src[x / perByte] >> shift) & mask];
    }
}

struct Converter {
    const Header& h;
    const Palette& palette;
    std::array<Channel, 4> channels;

    Converter(const Header& header, const Palette& p) : h(header), palette(p)
    {
        for (size_t i = 0; i < 4; ++i)
            channels[i] = Channel(h.masks[i]);
    }

    void operator()(const uchar* src, QRgb* dst) const
    {
        const qint64 w = h.width;
        switch (h.depth) {
        case 24:
            for (qint64 x = 0; x < w; ++x, src += 3)
                dst[x] = 0xFF000000u | uint(src[2]) << 16 | uint(src[1]) << 8 | src[0];
            return;
        case 32:
            if (h.masks == std::array<quint32, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0}) {
                for (qint64 x = 0; x < w; ++x, src += 4)
                    dst[x] = 0xFF000000u | (qFromLittleEndian<quint32>(src) & 0xFFFFFF);
                return;
            }
            if (h.masks == std::array<quint32, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}) {
                for (qint64 x = 0; x < w; ++x, src += 4)
                    dst[x] = qPremultiply(qFromLittleEndian<quint32>(src));
                return;
            }
            for (qint64 x = 0; x < w; ++x, src += 4)
                dst[x] = pixel(qFromLittleEndian<quint32>(src));
            return;
        case 16:
            for (qint64 x = 0; x < w; ++x, src += 2)
                dst[x] = pixel(qFromLittleEndian<quint16>(src));
            return;
        default: indexedRow(src, dst, w, h.depth, palette);
        }
    }

    QRgb pixel(quint32 v) const
    {
        const int alpha = h.alpha() ? int(channels[3](v)) : 255;
        return qPremultiply(qRgba(int(channels[0](v)), int(channels[1](v)), int(channels[2](v)), alpha));
    }
};

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(p, p + image.width(), [](QRgb c) { return qAlpha(c) == 255; }))
            return false;
    }
    return true;
}

bool stopped(WorkMeter* meter, Failure* failure)
{
    if (!meter || meter->goOn())
        return false;
    *failure = Failure::of(*meter);
    return true;
}

QString shortRead(const FileStream& in) { return in.failed() ? QStringLiteral("read error") : truncated(); }

bool decodeRows(FileStream& in, const Header& h, const Palette& palette, BlockRows& rows, WorkMeter* meter, Failure* failure)
{
    std::vector<uchar> raw(size_t(h.stride));
    const Converter convert(h, palette);
    for (qint64 r = 0; r < h.height; ++r) {
        if (stopped(meter, failure))
            return false;
        const qint64 bytes = r == h.height - 1 ? h.rowBytes : h.stride;
        if (!in.readExactly(raw.data(), bytes))
            return fail(failure, shortRead(in));
        const qint64 y = h.topDown ? r : h.height - 1 - r;
        convert(raw.data(), rows.row(y));
        rows.done(y);
    }
    return true;
}

// Run-length data, bottom row first. A row reaches the picture only once the file has written
// every pixel of it, so nothing unwritten is ever shown. Some writers code each row out to its
// padded width; what a run puts past the width is dropped, and only a run past the padding is
// damage.
bool decodeRunLength(FileStream& in, const Header& h, const Palette& palette, BlockRows& rows, WorkMeter* meter, Failure* failure)
{
    const bool four = h.compression == Compression::Rle4;
    std::vector<uchar> index(size_t(h.width));
    std::array<uchar, 128> packed{};
    std::array<uchar, 255> absolute{};
    qint64 r = 0, x = 0;
    const auto finishRow = [&] {
        const qint64 y = h.height - 1 - r;
        indexedRow(index.data(), rows.row(y), h.width, 8, palette);
        rows.done(y);
        ++r;
        x = 0;
    };
    // How many of n pixels from x on lie within the width.
    const auto kept = [&](int n) { return int(std::clamp<qint64>(h.width - x, 0, n)); };
    for (;;) {
        const int first = in.getByte();
        const int second = in.getByte();
        if (second < 0)
            return fail(failure, shortRead(in));
        if (first > 0) { // a run of one index, or of two alternating ones for RLE4
            if (x + first > h.paddedWidth)
                return fail(failure, overflows());
            uchar* at = index.data() + x;
            const int n = kept(first);
            if (four)
                for (int i = 0; i < n; ++i)
                    at[i] = uchar(i % 2 == 0 ? second >> 4 : second & 15);
            else
                std::memset(at, second, size_t(n));
            x += first;
        } else if (second == 0) { // end of line
            if (x < h.width)
                return fail(failure, unwritten());
            finishRow();
            if (stopped(meter, failure))
                return false;
        } else if (second == 1) { // end of bitmap, before the last pixel
            return fail(failure, unwritten());
        } else if (second == 2) { // delta: skips pixels unless it moves by nothing
            const int dx = in.getByte();
            const int dy = in.getByte();
            if (dy < 0)
                return fail(failure, shortRead(in));
            if (dx != 0 || dy != 0)
                return fail(failure, unwritten());
        } else { // absolute: second indices follow, padded to an even count of bytes
            if (x + second > h.paddedWidth)
                return fail(failure, overflows());
            const int bytes = four ? (second + 1) / 2 : second;
            if (!in.readExactly(four ? packed.data() : absolute.data(), bytes))
                return fail(failure, shortRead(in));
            uchar* at = index.data() + x;
            const int n = kept(second);
            if (four)
                for (int i = 0; i < n; ++i)
                    at[i] = uchar(i % 2 == 0 ? packed[size_t(i / 2)] >> 4 : packed[size_t(i / 2)] & 15);
            else
                std::memcpy(at, absolute.data(), size_t(n));
            x += second;
            // The padding byte is read only when more follows.
            if (bytes % 2 != 0 && !(r == h.height - 1 && x >= h.width))
                in.getByte();
        }
        if (r == h.height - 1 && x >= h.width) { // the last pixel: what follows is never read
            finishRow();
            return true;
        }
    }
}

} // namespace

bool looksLikeBmp(const QByteArray& head) { return head.startsWith("BM"); }

Result<QSize> readHeader(const PictureFile& file)
{
    const Result<Header> h = parse(file);
    if (!h)
        return h.failure();
    return QSize(int(h->width), int(h->height));
}

DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter* meter)
{
    const Result<Header> parsed = parse(file);
    if (!parsed)
        return parsed.failure();
    const Header& h = *parsed;
    const qint64 k = BlockRows::factor(QSize(int(h.width), int(h.height)), atLeast);
    const qint64 outWidth = (h.width + k - 1) / k, outHeight = (h.height + k - 1) / k;
    // The image, the stored row (or the row of indices), and for a reduced picture the decoded
    // row and the block sums.
    const qint64 needed = outWidth * outHeight * 4 + std::max(h.stride, h.width) + BlockRows::bytesBeside(h.width, k);
    if (needed > budget)
        return Failure{QStringLiteral("decoding takes %1 bytes, beyond the budget of %2").arg(needed).arg(budget)};
    Failure failure;
    if (stopped(meter, &failure))
        return failure;

    FileStream in(file, h.paletteAt);
    Palette palette;
    palette.fill(qRgb(0, 0, 0)); // an index past the file's palette reads as black
    for (int i = 0; i < h.paletteEntries; ++i) {
        std::array<uchar, 4> entry{};
        if (!in.readExactly(entry.data(), h.entryBytes))
            return Failure{shortRead(in)};
        palette[size_t(i)] = qRgb(entry[2], entry[1], entry[0]);
    }
    in.seek(h.dataAt);

    QImage image(int(outWidth), int(outHeight), h.alpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return Failure{QStringLiteral("out of memory for a %1 x %2 picture").arg(outWidth).arg(outHeight), DecodeStop::NoMemory};
    BlockRows rows(image, h.width, h.height, k);
    const bool done =
        h.runLength() ? decodeRunLength(in, h, palette, rows, meter, &failure) : decodeRows(in, h, palette, rows, meter, &failure);
    if (!done)
        return failure;
    if (h.alpha() && opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32); // drawn faster, and the same pixels
    return image;
}

} // namespace fr::bmp
