/*
 * Builds BMP files byte by byte from pictures held in memory, sound ones and deliberately broken
 * ones, and pairs each with the picture or the refusal message expected for it. bmpVariants drives
 * the rest: the sample makers give pictures with computed pixels, bmpFile encodes one as its
 * BmpOptions ask, and shownAsRgb or shownWithAlpha derives the expected result from the source
 * picture, not from the encoded bytes. bmpFile encodes the pixels first because the header states
 * their size, then builds header and palette, whose lengths give the data offset. Overrides such
 * as width, colorCount and compressionField change a header field alone, so a header can
 * contradict the data behind it.
 */
#include "bmpfiles.h"

#include <QtEndian>
#include <bit>
#include <functional>
#include <tuple>

namespace fr::test {
namespace {

void append16(QByteArray& b, quint16 v)
{
    // BMP stores numbers low byte first, whatever the host's own order: 0x1234 becomes 34 12.
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    b.append(bytes, 2);
}

void append32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes that must already be in b; it neither grows the array nor checks at.
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, reinterpret_cast<uchar*>(b.data()) + at); }

using Options = BmpOptions;

std::array<quint32, 4> masksFor(const Options& o)
{
    const bool fields = o.compression == Options::Compression::BitFields || o.compression == Options::Compression::AlphaBitFields;
    // Four zero masks stand for "not given", so a caller cannot ask for a file whose masks are all
    // zero.
    if (o.masks != std::array<quint32, 4>{})
        return o.masks;
    if (o.depth == 32)
        return {0xFF0000, 0x00FF00, 0x0000FF, 0};
    // The 16-bit defaults: 5-6-5 where the file states its masks, 5-5-5 where it does not, which
    // is what BMP means by 16 bits without bit fields. Depths up to 8 and 24 get these values too;
    // their pixels ignore them, but a header of 52 bytes or more still records them.
    return fields ? std::array<quint32, 4>{0xF800, 0x07E0, 0x001F, 0} : std::array<quint32, 4>{0x7C00, 0x03E0, 0x001F, 0};
}

// An 8-bit channel rounded to the width of mask, in place.
quint32 field(int value, quint32 mask)
{
    // An absent channel adds no bits. The early return also keeps the shift below from being 32,
    // which is undefined for a 32-bit value.
    if (mask == 0)
        return 0;
    // The largest value the mask can hold, taken from its number of set bits; 64 bits wide so that
    // even a mask of 32 bits does not overflow. The bits are assumed to be adjacent.
    const quint64 max = (quint64(1) << std::popcount(mask)) - 1;
    // Doubling both sides and adding 255 rounds value * max / 255 to the nearest whole number. For
    // 128 in mask 0x7C00, max is 31, (128 * 31 * 2 + 255) / 510 is 16, and the shift by 10 gives
    // 0x4000.
    return quint32((quint64(value) * max * 2 + 255) / 510) << std::countr_zero(mask);
}

// Reads one byte per pixel, so image must be an 8-bit indexed one. Index bits above depth are
// dropped to keep them out of the neighboring pixels; the expected picture is not masked so, and a
// sample's indexes must therefore fit its depth.
int indexAt(const QImage& image, int x, int y, int depth) { return image.constScanLine(y)[x] & ((1 << depth) - 1); }

// One row as it is stored without compression: packed indexes up to depth 8, blue-green-red bytes
// at 24, and otherwise a 16- or 32-bit number put together from the masks.
QByteArray uncompressedRow(const QImage& image, int y, const Options& o, const std::array<quint32, 4>& masks)
{
    QByteArray row;
    const int w = image.width();
    if (o.depth <= 8) {
        // Most significant bits first; any depth, so that files of depths not read can be written.
        uint bits = 0;
        int used = 0;
        for (int x = 0; x < w; ++x) {
            // New pixels enter at the low end, so the oldest bits are the highest and leave first.
            // At depth 4, indexes 3 and 10 become the byte 0x3A; at depth 7 two pixels make 14
            // bits, of which 8 are written and 6 wait.
            bits = bits << o.depth | uint(indexAt(image, x, y, o.depth));
            used += o.depth;
            for (; used >= 8; used -= 8)
                row.append(char(bits >> (used - 8)));
            bits &= (1u << used) - 1;
        }
        // Bits left over at the row's end go to the high side of a last byte. Seven 1-bit pixels
        // fill its upper seven bits and leave the lowest zero.
        if (used > 0)
            row.append(char(bits << (8 - used)));
    } else {
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            if (o.depth == 24) {
                row.append(char(qBlue(c)));
                row.append(char(qGreen(c)));
                row.append(char(qRed(c)));
                continue;
            }
            // QImage gives an alpha of 255 for pixels of a format without alpha, so an alpha mask
            // used with such a picture writes fully opaque pixels.
            const quint32 v =
                field(qRed(c), masks[0]) | field(qGreen(c), masks[1]) | field(qBlue(c), masks[2]) | field(qAlpha(c), masks[3]);
            o.depth == 16 ? append16(row, quint16(v)) : append32(row, v);
        }
    }
    // BMP rows end on a four-byte boundary: 7 pixels of 24 bits take 21 bytes and get 3 more.
    while (row.size() % 4 != 0)
        row.append('\0');
    return row;
}

// How far a run-length row may be coded: to its padding.
int paddedWidth(int width, int depth) { return (width * depth + 31) / 32 * 4 * 8 / depth; }

// Pixels as runs of one index (RLE4: a byte of two equal nibbles), or as absolute stretches of
// up to 255 where at least three are left.
void encodeRow(QByteArray& out, const std::vector<int>& row, bool four, Options::Encoding encoding)
{
    const qsizetype n = qsizetype(row.size());
    qsizetype i = 0;
    while (i < n) {
        // A zero byte followed by 0, 1 or 2 is an escape (end of line, end of bitmap, delta), so
        // an absolute stretch cannot be shorter than 3. One or two pixels left over are coded as
        // runs below.
        if (encoding == Options::Encoding::Absolute && n - i >= 3) {
            const int count = int(std::min<qsizetype>(255, n - i));
            out.append('\0');
            out.append(char(count));
            QByteArray data;
            // The count is in pixels, not bytes. RLE4 puts two in a byte, the first in the high
            // nibble; with an odd count the last low nibble is 0, so 5 pixels take 3 bytes.
            for (int j = 0; j < count; j += four ? 2 : 1)
                data.append(four ? char(row[size_t(i + j)] << 4 | (j + 1 < count ? row[size_t(i + j + 1)] : 0)) : char(row[size_t(i + j)]));
            // Absolute data must fill whole 16-bit words; this filler byte is not part of the
            // count.
            if (data.size() % 2 != 0)
                data.append('\0');
            out.append(data);
            i += count;
            continue;
        }
        // A run stops at the next different index or at 255, the most its count byte holds: 300
        // equal pixels become runs of 255 and 45.
        qsizetype j = i;
        while (j < n && j - i < 255 && row[size_t(j)] == row[size_t(i)])
            ++j;
        out.append(char(j - i));
        out.append(char(four ? row[size_t(i)] << 4 | row[size_t(i)] : row[size_t(i)]));
        i = j;
    }
}

// Codes the rows in file order and works the asked fault in on the way. Most faults touch just the
// first coded row, which is the picture's bottom row unless topDown is set.
QByteArray runLengthData(const QImage& image, const Options& o)
{
    const bool four = o.depth == 4;
    const int h = image.height();
    QByteArray out;
    for (int r = 0; r < h; ++r) {
        const int y = o.topDown ? r : h - 1 - r;
        std::vector<int> row;
        for (int x = 0; x < image.width(); ++x)
            row.push_back(indexAt(image, x, y, o.depth));
        const bool first = r == 0;
        // One pixel is dropped, so the end-of-line code comes while the row's last pixel is still
        // unwritten.
        if (first && o.fault == Options::Fault::EarlyEndOfLine)
            row.pop_back();
        // One pixel more than even the padded row holds. At width 7 and depth 8 the padded width
        // is 8, so 9 pixels are coded.
        if (first && o.fault == Options::Fault::RowOverflow)
            row.resize(size_t(paddedWidth(image.width(), o.depth) + 1), row.back());
        // Pads every row with index 0 up to the padded width. That still counts as well formed,
        // unlike the overflow above.
        if (o.fault == Options::Fault::IntoPadding)
            row.resize(size_t(paddedWidth(image.width(), o.depth)), 0);
        // Codes pixel 0, moves two to the right, and goes on with pixel 3, so pixels 1 and 2 are
        // never written. The row must have at least three pixels for the erase.
        if (first && o.fault == Options::Fault::Delta) {
            encodeRow(out, {row[0]}, four, o.encoding);
            out.append("\0\2\2\0", 4); // two pixels right, none up
            row.erase(row.begin(), row.begin() + 3);
        }
        encodeRow(out, row, four, o.encoding);
        // Ends the data after the first coded row and leaves the rows after it unwritten.
        if (first && o.fault == Options::Fault::EarlyEndOfBitmap) {
            out.append("\0\1", 2);
            return out;
        }
        // End-of-line codes stand between rows only. The last row is closed by the end-of-bitmap
        // code, or by nothing at all under NoEndOfBitmap.
        if (r < h - 1)
            out.append("\0\0", 2);
        else if (o.fault != Options::Fault::NoEndOfBitmap)
            out.append("\0\1", 2);
    }
    if (o.fault == Options::Fault::RunsOut)
        out.truncate(out.size() / 2);
    return out;
}

// Writes a header of exactly headerSize bytes, which is also its first field. The fields are laid
// down in order and the end is cut or zero-filled, so sizes that no BMP version has, such as 20 or
// 41, can be made too.
QByteArray infoHeader(const QImage& image, const Options& o, quint32 compression, quint32 colorCount, const std::array<quint32, 4>& masks,
    qsizetype dataBytes)
{
    const qint32 w = o.width.value_or(image.width());
    // A negative height marks rows stored from the top down. An explicit height is written as it
    // stands, whatever topDown says, and does not change the rows themselves.
    const qint32 h = o.height.value_or(o.topDown ? -image.height() : image.height());
    QByteArray b;
    append32(b, quint32(o.headerSize));
    // The 12-byte header has 16-bit sizes and ends with the depth, so it has no place for
    // compression, color count or masks.
    if (o.headerSize == 12) {
        append16(b, quint16(w));
        append16(b, quint16(h));
        append16(b, 1);
        append16(b, quint16(o.depth));
        return b;
    }
    append32(b, quint32(w));
    append32(b, quint32(h));
    append16(b, 1);
    append16(b, quint16(o.depth));
    if (o.headerSize == 16)
        return b;
    append32(b, compression);
    append32(b, quint32(dataBytes));
    append32(b, 2835); // 72 dots per inch
    append32(b, 2835);
    append32(b, colorCount);
    append32(b, 0);
    // The masks lie at bytes 40 to 55. A 52-byte header has room for three, and the resize below
    // cuts the alpha mask off again. The 64-byte OS/2 header has other fields there, which stay
    // zero.
    if (o.headerSize >= 52 && o.headerSize != 64)
        for (int i = 0; i < 4; ++i)
            append32(b, masks[size_t(i)]);
    if (o.headerSize >= 108 && o.headerSize != 64)
        append32(b, 0x73524742); // sRGB
    // Fills the fields not set above with zeros, or shortens what was written when headerSize is
    // smaller.
    b.resize(o.headerSize, '\0');
    return b;
}

} // namespace

QByteArray bmpFile(const QImage& image, const BmpOptions& o)
{
    using C = Options::Compression;
    const std::array<quint32, 4> masks = masksFor(o);
    const bool runLength = o.compression == C::RunLength;
    QByteArray pixels;
    if (runLength) {
        pixels = runLengthData(image, o);
    } else {
        for (int r = 0; r < image.height(); ++r)
            pixels += uncompressedRow(image, o.topDown ? r : image.height() - 1 - r, o, masks);
    }
    // The field normally follows from the encoding: 1 for RLE8, 2 for RLE4, 3 and 6 for bit fields
    // without and with alpha, 0 for plain rows. An override changes only this number; the pixels
    // keep the encoding already chosen.
    const quint32 compression = o.compressionField.value_or(runLength ? (o.depth == 4 ? 2 : 1)
            : o.compression == C::BitFields                           ? 3
            : o.compression == C::AlphaBitFields                      ? 6
                                                                      : 0);
    QByteArray palette;
    int entries = 0;
    if (o.depth <= 8) {
        const QList<QRgb> table = image.colorTable();
        entries = o.paletteEntries < 0 ? int(table.size()) : o.paletteEntries;
        for (int i = 0; i < entries; ++i) {
            // Entries asked for beyond the picture's own color table are filled with gray.
            const QRgb c = i < table.size() ? table[i] : qRgb(128, 128, 128);
            palette.append(char(qBlue(c)));
            palette.append(char(qGreen(c)));
            palette.append(char(qRed(c)));
            // Palette entries are three bytes long behind the 12-byte header and four behind the
            // others.
            if (o.headerSize != 12)
                palette.append('\0');
        }
    }
    // Zero is BMP's way of saying that the palette is complete for its depth: 16 colors at depth 4
    // give 0, 5 colors give 5. An override leaves the number of entries really written as it is.
    const quint32 count = o.colorCount.value_or(o.depth <= 8 && entries == (1 << o.depth) ? 0 : quint32(entries));
    QByteArray info = infoHeader(image, o, compression, count, masks, pixels.size());
    // A 40-byte header has no room for masks, so they follow it, three or four of them. Being
    // added to info, they are counted in the data offset below; longer headers already carry them.
    if (o.headerSize == 40 && (o.compression == C::BitFields || o.compression == C::AlphaBitFields))
        for (int i = 0; i < (o.compression == C::AlphaBitFields ? 4 : 3); ++i)
            append32(info, masks[size_t(i)]);

    QByteArray file("BM");
    append32(file, 0); // the file's size, below
    append32(file, 0);
    // The file header is 14 bytes: the two letters and three 32-bit numbers. With a 40-byte header
    // and no palette or masks the pixels thus start at 54.
    const qsizetype natural = 14 + info.size() + palette.size();
    append32(file, o.dataOffset.value_or(quint32(natural)));
    file += info;
    file += palette;
    // A later offset is honored by a gap of zeros. An earlier one is only written in the field,
    // and the pixels stay behind the palette.
    if (o.dataOffset && qsizetype(*o.dataOffset) > natural)
        file.append(QByteArray(qsizetype(*o.dataOffset) - natural, '\0'));
    file += pixels;
    // The size is known only now; it replaces the zero at byte 2, right after the letters.
    put32(file, 2, quint32(file.size()));
    return file;
}

// The picture expected for depths above 8: RGB32 when each pixel is opaque, premultiplied ARGB32
// as soon as one is not.
QImage shownWithAlpha(const QImage& image)
{
    QImage shown = image.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < shown.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            opaque = opaque && qAlpha(p[x]) == 255;
            p[x] = qPremultiply(p[x]);
        }
    }
    // Only the format label changes, no pixel. The pixels were premultiplied in the loop, and an
    // opaque one is the same either way.
    shown.reinterpretAsFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    return shown;
}

QImage shownAsRgb(const QImage& indexed, int entries)
{
    QImage shown(indexed.size(), QImage::Format_RGB32);
    const QList<QRgb> table = indexed.colorTable();
    const qsizetype used = entries < 0 ? table.size() : std::min<qsizetype>(entries, table.size());
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            const int i = indexed.constScanLine(y)[x];
            // Indexes past the palette are expected as black, not as an error.
            shown.setPixel(x, y, i < used ? table[i] | 0xFF000000u : qRgb(0, 0, 0));
        }
    return shown;
}

// Gives a picture whose table has colors entries and whose pixels use indexes 0 to indices - 1.
// Asking for more indices than colors makes pixels that lie past the palette; indices must be from
// 1 to 256.
QImage indexedSample(int colors, int indices, QSize size)
{
    QImage image(size, QImage::Format_Indexed8);
    QList<QRgb> table;
    // The factor 53 is odd, so red alone differs between any two of up to 256 entries, and a
    // mixed-up index shows. The first two entries are (20, 40, 90) and (73, 137, 241).
    for (int i = 0; i < colors; ++i)
        table.append(qRgb((i * 53 + 20) % 256, (i * 97 + 40) % 256, (i * 151 + 90) % 256));
    image.setColorTable(table);
    // Rows of one index, of two alternating, of all different, of runs of three, and mixed, so
    // that run-length files have runs and absolute stretches; written directly, as indices may
    // lie past the table.
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // One formula for each row in turn, repeating after five. Row 1 gives 1, 2, 1, 2; row
            // 3 gives 3, 3, 3, 4, 4, 4, each before the remainder by indices is taken.
            const int pattern[] = {y, y + x % 2, x, x / 3 + y, x * y + 3 * x + y};
            line[x] = uchar(pattern[y % 5] % indices);
        }
    }
    return image;
}

QImage rgbSample(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The three channels step differently in x and y, so swapped channels or shifted rows change
    // the picture: pixel (0, 0) is (0, 50, 200) and pixel (1, 0) is (37, 69, 45).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 19 + y * 73 + 50) % 256, (x * 101 + y * 29 + 200) % 256));
    return image;
}

QImage rgbSampleLevels(int step, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Channels take only multiples of step, which narrow fields hold without loss when step is 255
    // / (2^bits - 1). Step 17 gives 16 levels, and 85 in 4 bits is stored as exactly 5; step 255
    // gives just 0 and 255, exact at any width.
    const int levels = 255 / step + 1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x + y) % levels * step, (x * 2 + y * 3 + 1) % levels * step, (x * 5 + y + 2) % levels * step));
    return image;
}

namespace {

QImage withAlpha(const QImage& rgb, const std::function<int(int, int)>& alpha)
{
    // Not premultiplied, so that even a fully transparent pixel keeps its color for the file.
    QImage image = rgb.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha(x, y)));
        }
    return image;
}

} // namespace

QImage rgbaSample(QSize size)
{
    return withAlpha(rgbSample(size), [](int x, int y) { return (x * 41 + y * 67) % 256; });
}

QImage rgbaSampleLevels(int step, QSize size)
{
    const int levels = 255 / step + 1;
    // Alpha keeps to the same levels as the colors, so it also survives a narrow mask. With step
    // 255 pixel (0, 0) is opaque and pixel (1, 0) transparent.
    return withAlpha(rgbSampleLevels(step, size), [&](int x, int y) { return (x * 3 + y * 2 + 1) % levels * step; });
}

std::vector<BmpVariant> bmpVariants()
{
    using C = Options::Compression;
    using E = Options::Encoding;
    using F = Options::Fault;
    std::vector<BmpVariant> v;
    // Adds a file that must be read, with the picture expected from it; the reason stays empty.
    // Fewer palette entries than the table has are taken into account.
    const auto shows = [&](const char* name, const QImage& image, const Options& o) {
        const int entries = o.paletteEntries >= 0 ? o.paletteEntries : int(image.colorTable().size());
        v.push_back({name, bmpFile(image, o), o.depth <= 8 ? shownAsRgb(image, entries) : shownWithAlpha(image), {}});
    };
    // Adds a file that must be turned down, with the exact message and no picture.
    const auto refused = [&](const char* name, const QByteArray& bytes, const QString& reason) { v.push_back({name, bytes, {}, reason}); };
    const QImage rgb = rgbSample();
    const QImage primaries = rgbSampleLevels(255);
    const QImage i2 = indexedSample(2, 2), i4 = indexedSample(4, 4), i16 = indexedSample(16, 16);
    const QImage i6 = indexedSample(6, 6), i20 = indexedSample(20, 20);

    // Depths, palettes and bit fields.
    shows("1bit", i2, {.depth = 1});
    shows("2bit", i4, {.depth = 2});
    shows("4bit", i16, {.depth = 4});
    shows("4bit_palette_of_5", indexedSample(5, 5), {.depth = 4});
    shows("8bit", i20, {.depth = 8});
    // Indexes 0 to 8 with three colors: 3 to 8 are expected as black.
    shows("8bit_index_past_palette", indexedSample(3, 9), {.depth = 8});
    {
        QImage one(1, 1, QImage::Format_Indexed8);
        one.setColorTable({qRgb(0, 0, 255)});
        one.scanLine(0)[0] = 255;
        shows("8bit_1x1_index255", one, {.depth = 8});
    }
    shows("16bit", primaries, {.depth = 16});
    shows("16bit_565", primaries, {.depth = 16, .compression = C::BitFields});
    // Step 17 suits these 4-bit channels, so the expected picture equals the source without
    // rounding.
    shows("16bit_444", rgbSampleLevels(17), {.depth = 16, .compression = C::BitFields, .masks = {0xF00, 0x0F0, 0x00F, 0}});
    shows("24bit", rgb, {});
    shows("32bit", rgb, {.depth = 32});
    shows("32bit_bgr_bitfields", rgb, {.depth = 32, .compression = C::BitFields, .masks = {0x0000FF, 0x00FF00, 0xFF0000, 0}});
    shows(
        "32bit_alpha_bitfields", rgb, {.depth = 32, .compression = C::AlphaBitFields, .masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000}});
    shows(
        "32bit_101010", rgbSampleLevels(85), {.depth = 32, .compression = C::BitFields, .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0}});

    // Alpha, where bit fields give its mask.
    const std::array<quint32, 4> argb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    const QImage translucent = rgbaSample();
    shows("32bit_alpha_bitfields_translucent", translucent, {.depth = 32, .compression = C::AlphaBitFields, .masks = argb});
    shows("v4_108_32bit_alpha", translucent, {.depth = 32, .headerSize = 108, .compression = C::BitFields, .masks = argb});
    shows("v5_124_32bit_alpha", translucent, {.depth = 32, .headerSize = 124, .compression = C::BitFields, .masks = argb});
    shows("v5_124_32bit_alpha_rgba", translucent,
        {.depth = 32, .headerSize = 124, .compression = C::BitFields, .masks = {0xFF000000, 0xFF0000, 0xFF00, 0xFF}});
    shows("v3_56_32bit_alpha", translucent, {.depth = 32, .headerSize = 56, .compression = C::BitFields, .masks = argb});
    shows("v5_124_16bit_1555", rgbaSampleLevels(255),
        {.depth = 16, .headerSize = 124, .compression = C::BitFields, .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}});
    shows("v4_108_16bit_4444", rgbaSampleLevels(17),
        {.depth = 16, .headerSize = 108, .compression = C::BitFields, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}});
    // An alpha mask is present, yet each pixel is opaque, so the expected picture is plain RGB32.
    shows("v5_124_32bit_alpha_all_opaque", rgb, {.depth = 32, .headerSize = 124, .compression = C::BitFields, .masks = argb});
    {
        // Without bit fields a header's masks are not read: the alpha bytes are ignored.
        QImage opaque = translucent.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < opaque.height(); ++y)
            for (int x = 0; x < opaque.width(); ++x)
                opaque.setPixel(x, y, translucent.pixel(x, y) | 0xFF000000u);
        // The alpha bytes are really in the file, since bmpFile uses the masks for its pixels, but
        // the compression field says 0. Reading them as alpha would give a different picture.
        v.push_back({"v5_124_32bit_rgb_alpha_ignored", bmpFile(translucent, {.depth = 32, .headerSize = 124, .masks = argb}), opaque, {}});
        v.push_back({"v3_56_16bit_no_fields_alpha_ignored",
            bmpFile(rgbaSampleLevels(255), {.depth = 16, .headerSize = 56, .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}}),
            rgbaSampleLevels(255).convertToFormat(QImage::Format_RGB32), {}});
    }

    // Row order, headers and data offsets.
    shows("topdown_24bit", rgb, {.topDown = true});
    shows("topdown_8bit", i20, {.depth = 8, .topDown = true});
    shows("topdown_1bit", i2, {.depth = 1, .topDown = true});
    shows("core_1bit", i2, {.depth = 1, .headerSize = 12});
    shows("core_4bit", i16, {.depth = 4, .headerSize = 12});
    shows("core_24bit", rgb, {.headerSize = 12});
    shows("os2_16_24bit", rgb, {.headerSize = 16});
    shows("os2_16_4bit", i16, {.depth = 4, .headerSize = 16});
    shows("os2_64_8bit", i20, {.depth = 8, .headerSize = 64});
    shows("os2_64_rle4", i16, {.depth = 4, .headerSize = 64, .compression = C::RunLength});
    shows("v2_52_16bit_565", primaries, {.depth = 16, .headerSize = 52, .compression = C::BitFields});
    shows("v3_56_32bit_bgr", rgb, {.depth = 32, .headerSize = 56, .compression = C::BitFields, .masks = {0xFF, 0xFF00, 0xFF0000, 0}});
    shows("v4_108_24bit", rgb, {.headerSize = 108});
    shows("v5_124_8bit", i20, {.depth = 8, .headerSize = 124});
    shows("v5_124_32bit_bitfields", rgb, {.depth = 32, .headerSize = 124, .compression = C::BitFields});
    // Puts 10 zero bytes between header and pixels, so a reader must go by the offset field rather
    // than assume that the pixels follow at once.
    shows("data_offset_gap", rgb, {.dataOffset = 54 + 10});
    {
        QByteArray bytes = bmpFile(rgb);
        bytes.chop(3); // 7 pixels of 3 bytes: the last row's padding
        v.push_back({"no_last_row_padding", bytes, rgb, {}});
    }

    // Run-length data, well formed.
    shows("rle8_runs", i6, {.depth = 8, .compression = C::RunLength});
    shows("rle8_absolute", i6, {.depth = 8, .compression = C::RunLength, .encoding = E::Absolute});
    {
        QImage wide = indexedSample(6, 6, QSize(300, 2));
        std::fill_n(wide.scanLine(1), 300, 4); // runs longer than 255 in both rows
        shows("rle8_long_runs", wide, {.depth = 8, .compression = C::RunLength});
    }
    // A missing end-of-bitmap code is accepted once all rows are complete.
    shows("rle8_no_eob", i6, {.depth = 8, .compression = C::RunLength, .fault = F::NoEndOfBitmap});
    shows("rle8_index_past_palette", indexedSample(3, 9), {.depth = 8, .compression = C::RunLength, .encoding = E::Absolute});
    shows("rle4_runs", i16, {.depth = 4, .compression = C::RunLength});
    shows("rle4_absolute", i16, {.depth = 4, .compression = C::RunLength, .encoding = E::Absolute});
    // Five pixels need three bytes in RLE4, so this covers both the unused nibble and the filler
    // byte.
    shows("rle4_absolute_5wide", indexedSample(16, 16, QSize(5, 3)), {.depth = 4, .compression = C::RunLength, .encoding = E::Absolute});
    shows("rle4_no_eob", i16, {.depth = 4, .compression = C::RunLength, .encoding = E::Absolute, .fault = F::NoEndOfBitmap});
    // Rows coded out to their padded width: the pixels past the width are dropped.
    for (const auto& [name, width, encoding] : {std::tuple{"rle8_into_padding", 5, E::Runs}, {"rle8_absolute_into_padding", 5, E::Absolute},
             {"rle4_into_padding", 5, E::Runs}, {"rle4_absolute_into_padding", 9, E::Absolute}}) {
        // At depth 8 a width of 5 is coded out to 8 pixels, at depth 4 widths of 5 and 9 to 8 and
        // 16. The expected picture keeps the true width.
        const int depth = QByteArray(name).startsWith("rle8") ? 8 : 4;
        shows(name, indexedSample(depth == 8 ? 6 : 16, depth == 8 ? 6 : 16, QSize(width, 5)),
            {.depth = depth, .compression = C::RunLength, .encoding = encoding, .fault = F::IntoPadding});
    }

    // Run-length data, broken.
    const QString unwritten = QStringLiteral("run-length data leaves pixels unwritten");
    const QString truncated = QStringLiteral("damaged or truncated picture data");
    const QString overflow = QStringLiteral("run-length data runs past the end of a row");
    for (int depth : {8, 4}) {
        const QImage& image = depth == 8 ? i6 : i16;
        const auto broken = [&](const char* fault, F f, E e, const QString& reason) {
            refused(qPrintable(QStringLiteral("rle%1_%2").arg(depth).arg(fault)),
                bmpFile(image, {.depth = depth, .compression = C::RunLength, .encoding = e, .fault = f}), reason);
        };
        broken("early_eob", F::EarlyEndOfBitmap, E::Runs, unwritten);
        broken("early_eol", F::EarlyEndOfLine, E::Absolute, unwritten);
        broken("delta", F::Delta, E::Runs, unwritten);
        broken("runs_out", F::RunsOut, E::Absolute, truncated);
        broken("row_overflow", F::RowOverflow, E::Runs, overflow);
    }
    refused("rle8_topdown", bmpFile(i6, {.depth = 8, .compression = C::RunLength, .topDown = true}),
        "run-length picture stored top-down (not allowed)");
    // Only the header claims this size. Two bytes of RLE8 cover at most 255 pixels, so 16 million
    // would need over 125,000 bytes.
    refused("rle8_claims_4000x4000", bmpFile(i6, {.depth = 8, .compression = C::RunLength, .width = 4000, .height = 4000}),
        "run-length data too short for 4000 x 4000 pixels");

    // Headers that are not read.
    const QString unreadable = QStringLiteral("unreadable BMP header");
    refused("header_size_41", bmpFile(rgb, {.headerSize = 41}), unreadable);
    refused("header_size_20", bmpFile(rgb, {.headerSize = 20}), unreadable);
    // Leaves the 14-byte file header and the first 16 of the 40 bytes its info header claims.
    refused("header_cut", bmpFile(rgb).left(30), unreadable);
    refused("negative_width", bmpFile(rgb, {.width = -7}), unreadable);
    refused("zero_width", bmpFile(rgb, {.width = 0}), "picture of no size");
    refused("zero_height", bmpFile(rgb, {.height = 0}), "picture of no size");
    refused("too_large", bmpFile(rgb, {.width = 100000, .height = 100000}), "picture too large (100000 x 100000)");
    refused("depth_7", bmpFile(i16, {.depth = 7}), "BMP depth 7 is not read");
    refused("embedded_jpeg", bmpFile(rgb, {.compressionField = 4}), "BMP with embedded JPEG is not read");
    refused("embedded_png", bmpFile(rgb, {.compressionField = 5}), "BMP with embedded PNG is not read");
    refused("compression_11", bmpFile(rgb, {.compressionField = 11}), "BMP compression 11 is not read");
    // The same compression numbers mean something else behind the 64-byte OS/2 header: 3 is
    // Huffman coding here and bit fields elsewhere, and 4 is RLE24 in the next case but JPEG
    // above.
    refused("os2_huffman", bmpFile(i2, {.depth = 1, .headerSize = 64, .compressionField = 3}), "OS/2 Huffman-coded BMP is not read");
    refused("os2_rle24", bmpFile(rgb, {.headerSize = 64, .compressionField = 4}), "OS/2 RLE24 BMP is not read");
    refused("rle8_at_depth4", bmpFile(i16, {.depth = 4, .compressionField = 1}), "run-length compression 1 with depth 4 is not read");
    refused("bitfields_at_depth24", bmpFile(rgb, {.compressionField = 3}), "bit fields with depth 24 are not read");
    // The set bits of the red mask are not adjacent, so they make no single field. In the next
    // case the red mask lies above the 16 bits of a pixel.
    refused("bitfields_split_mask", bmpFile(primaries, {.depth = 16, .compression = C::BitFields, .masks = {0xF00F, 0x0F0, 0, 0}}),
        "unusable bit-field mask 0x0000f00f");
    refused("bitfields_mask_past_depth",
        bmpFile(primaries, {.depth = 16, .compression = C::BitFields, .masks = {0x1F0000, 0x3E0, 0x1F, 0}}),
        "unusable bit-field mask 0x001f0000");
    refused("palette_of_300", bmpFile(i20, {.depth = 8, .colorCount = 300}), "palette too large (300 entries)");

    // Files that do not hold what their header promises.
    refused("palette_cut", bmpFile(i20, {.depth = 8}).left(54 + 40), truncated);
    // Six bytes hold one and a half of the three masks that follow the header.
    refused("masks_cut", bmpFile(primaries, {.depth = 16, .compression = C::BitFields}).left(54 + 6), truncated);
    refused("rows_cut", bmpFile(rgb).chopped(30), truncated);
    // The offset is 130, the start of the last palette entry; the pixels begin at 134.
    refused("offset_inside_palette", bmpFile(i20, {.depth = 8, .dataOffset = 54 + 20 * 4 - 4}),
        "pixel data offset inside the header or palette");
    refused("offset_inside_header", bmpFile(rgb, {.dataOffset = 30}), "pixel data offset inside the header or palette");
    // bmpFile fills the gap up to the far offset with zeros; the cut to 54 bytes takes them away
    // again, so the offset points beyond the file.
    refused("offset_past_end", bmpFile(rgb, {.dataOffset = 100000}).left(54), truncated);
    return v;
}

} // namespace fr::test
