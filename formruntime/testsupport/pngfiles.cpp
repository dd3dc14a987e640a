/*
 * Builds PNG files in memory and rewrites single chunks in finished ones. The generator computes
 * its samples from pixel position alone, so the same options give the same picture, then sets
 * libpng's header and optional chunks, packs the samples into rows and lets libpng append its
 * output to a byte array. The chunk helpers work on the raw bytes instead: one finds a chunk by
 * walking the lengths, one builds a chunk with its CRC, and the replacing ones combine the two. An
 * error reported by libpng ends the process, so no caller handles a failed write.
 */
#include "pngfiles.h"

#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace fr::test {
namespace {

// A sample of bits bits for pixel (x, y), channel c: scattered over the whole range, 0 and the
// largest value among them.
int sample(int x, int y, int c, int bits)
{
    // Unsigned arithmetic, so the products wrap by definition; c + 1 keeps channel 0 from dropping
    // out of the mix.
    quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u ^ quint32(c + 1) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    const int max = (1 << bits) - 1;
    // Guarantees both extremes whatever the hash gives: pixel (0, 0) in channel 0 is 0, and (9, 1)
    // at 8 bits is 255.
    if ((x + 2 * y + c) % 11 == 0)
        return (x + y + c) % 2 ? max : 0;
    return int(h % quint32(max + 1));
}

[[noreturn]] void onError(png_structp, png_const_charp message)
{
    // libpng requires that its error handler not return; aborting here spares the writer a setjmp.
    std::fprintf(stderr, "pngFile: %s\n", message);
    std::abort();
}

void onWrite(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Given a null flush function, libpng would fall back on its stdio one, which takes the io pointer
// for a FILE.
void onFlush(png_structp) {}

} // namespace

QByteArray pngFile(const PngOptions& o)
{
    using C = PngOptions::Color;
    const int w = o.size.width(), h = o.size.height();
    const int colors = o.color == C::Rgba || o.color == C::Rgb ? 3 : 1;
    // Needs a depth of 8 or 16, since libpng rejects alpha color types at lower depths.
    const bool asAlpha = o.transparent && o.transparentAsAlpha && (o.color == C::Grey || o.color == C::Rgb);
    const C type = asAlpha ? (o.color == C::Grey ? C::GreyAlpha : C::Rgba) : o.color;
    const int channels = colors + (type == C::Rgba || type == C::GreyAlpha ? 1 : 0);
    const int entries = o.color == C::Palette ? (o.paletteEntries > 0 ? o.paletteEntries : std::min(1 << o.depth, 256)) : 0;
    const int indices = o.indices > 0 ? o.indices : entries;
    // Samples, one int each; the transparent color is the first pixel's, repeated.
    std::vector<int> samples(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // Indices must fit the depth, because the packing below doesn't mask them.
                int v = o.color == C::Palette ? sample(x, y, c, 8) % indices : sample(x, y, c, o.depth);
                if (o.transparent && o.color != C::Palette && (x + y) % 5 == 0)
                    v = sample(0, 0, c, o.depth);
                samples[(size_t(y) * w + x) * channels + c] = v;
            }
    // Compares colors, not positions, so a pixel that matches the first by chance turns
    // transparent too, just as under tRNS. The first pixel matches itself and gets 0.
    if (asAlpha)
        for (size_t at = 0; at < samples.size(); at += size_t(channels))
            samples[at + size_t(colors)] =
                std::equal(samples.begin(), samples.begin() + colors, samples.begin() + qsizetype(at)) ? 0 : (1 << o.depth) - 1;
    QByteArray file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, onWrite, onFlush);
    png_set_check_for_invalid_index(png, 0); // indices past the palette are written on purpose
    // The enum's values are PNG's own color type numbers, hence the plain cast.
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), o.depth, int(type), o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(size_t(std::max(entries, 1)));
    std::vector<png_byte> alphas(size_t(std::max(entries / 2, 1)));
    if (o.color == C::Palette) {
        // The bytes wrap at 256, but the multipliers are odd, so no channel repeats a value within
        // 256 entries.
        for (int i = 0; i < entries; ++i)
            palette[size_t(i)] = {png_byte(i * 53 + 20), png_byte(i * 97 + 40), png_byte(i * 151 + 90)};
        png_set_PLTE(png, info, palette.data(), entries);
    }
    if (o.transparent && !asAlpha) {
        png_color_16 color{};
        if (o.color == C::Grey)
            color.gray = png_uint_16(samples[0]);
        else if (o.color == C::Rgb)
            color = {0, png_uint_16(samples[0]), png_uint_16(samples[1]), png_uint_16(samples[2]), 0};
        // For 16 entries there are 8 alphas: 255, 219 and so on down to 0. The inner maximum
        // avoids dividing by zero when there is one alpha, which stays 255.
        for (size_t i = 0; i < alphas.size(); ++i)
            alphas[i] = png_byte(255 - 255 * int(i) / std::max(int(alphas.size()) - 1, 1));
        png_set_tRNS(png, info, alphas.data(), o.color == C::Palette ? int(alphas.size()) : 0, &color);
    }
    png_text texts[2] = {};
    if (o.extras) {
        png_set_gAMA(png, info, 1 / 1.8);
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        char key1[] = "Title", text1[] = "a picture", key2[] = "Comment";
        static char long_text[2000];
        std::fill(std::begin(long_text), std::end(long_text) - 1, 'z');
        texts[0] = {PNG_TEXT_COMPRESSION_NONE, key1, text1, sizeof text1 - 1, 0, nullptr, nullptr};
        texts[1] = {PNG_TEXT_COMPRESSION_zTXt, key2, long_text, sizeof long_text - 1, 0, nullptr, nullptr};
        // libpng copies the strings, so these local arrays may go out of scope before
        // png_write_info writes them.
        png_set_text(png, info, texts, 2);
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, "prVt", 5);
        png_byte data[16] = {1, 2, 3};
        chunk.data = data;
        chunk.size = sizeof data;
        // Places the chunk after the palette's position and before the image data.
        chunk.location = PNG_HAVE_PLTE;
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, &chunk, 1);
    }
    png_write_info(png, info);
    // Rows as the file holds them: samples packed most significant bits first, 16 bits big-endian.
    const int bitsPerPixel = o.depth * channels;
    // Rounds up to whole bytes: 37 one-bit pixels take 5 bytes, the last 3 bits staying zero.
    const size_t rowBytes = (size_t(w) * bitsPerPixel + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(h), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < h; ++y) {
        png_byte* row = rows[size_t(y)].data();
        for (int i = 0; i < w * channels; ++i) {
            const int v = samples[size_t(y) * w * channels + i];
            if (o.depth == 16) {
                row[2 * i] = png_byte(v >> 8);
                row[2 * i + 1] = png_byte(v);
            } else if (o.depth == 8) {
                row[i] = png_byte(v);
            } else {
                const int bit = i * o.depth;
                // Relies on the zeroed row. At depth 4, sample 0 shifts by 4 and sample 1 by 0,
                // sharing byte 0.
                row[bit / 8] |= png_byte(v << (8 - o.depth - bit % 8));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // Takes all rows at once because an interlaced picture passes over them repeatedly; libpng
    // runs those passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

qsizetype pngChunkAt(const QByteArray& png, const char* type)
{
    // Starts past the 8-byte signature. Each step adds 12 bytes for length, type and CRC to the
    // data's length, so a 13-byte IHDR at 8 leads to 33.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    }
    return -1;
}

// type must be four characters. Empty data gives a valid 12-byte chunk.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type) + data;
    QByteArray crc(4, '\0');
    // The CRC covers type and data but not the length, hence the offset of 4.
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4))), crc.data());
    return chunk + crc;
}

QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data)
{
    const qsizetype at = pngChunkAt(png, type);
    if (at < 0)
        return png;
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    QByteArray out = png;
    // The new data may differ in length; later chunks just shift, as PNG stores no offsets to
    // them.
    return out.replace(at, 12 + length, pngChunk(type, data));
}

// png must contain an IHDR. Width and height are its first eight bytes; the other five and the
// image data stay as they were.
QByteArray withClaimedPngSize(const QByteArray& png, int width, int height)
{
    const qsizetype at = pngChunkAt(png, "IHDR");
    QByteArray header = png.mid(at + 8, 13);
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    return withPngChunk(png, "IHDR", header);
}

} // namespace fr::test
