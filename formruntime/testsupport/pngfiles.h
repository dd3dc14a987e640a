#pragma once
// PNG files written for the decoder's tests and the picture fuzzer's seeds, through libpng's own
// writer: every color type and depth, with or without transparency and interlacing; and files
// changed the way a hostile or careless writer leaves them, each chunk's CRC made to match so
// that libpng takes the change as meant.

#include <QByteArray>
#include <QSize>

namespace fr::test {

struct PngOptions {
    enum class Color { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };
    Color color = Color::Rgb;
    int depth = 8;              // 1, 2, 4, 8 or 16, as the color type allows
    QSize size = QSize(37, 23); // odd, so that rows end inside a byte and the passes are uneven
    bool interlaced = false;
    // A tRNS chunk: for grey and RGB the first pixel's color, which every fifth pixel repeats,
    // is transparent; for a palette its first half of entries has alpha falling from 255 to 0.
    bool transparent = false;
    // With transparent, for grey and RGB of 8 and 16 bits: an alpha channel in place of the tRNS
    // chunk, 0 on the transparent color and full elsewhere; the same picture in another color type.
    bool transparentAsAlpha = false;
    int paletteEntries = 0; // entries of a palette, 0 for 2^depth (at most 256)
    int indices = 0;        // a palette picture's indices lie below this: 0 for below its entries
    // Chunks that change nothing shown: gAMA, cHRM, pHYs, tEXt, zTXt and a private one.
    bool extras = false;
};

// The file, its samples spread over the whole range of the depth.
QByteArray pngFile(const PngOptions& options = {});

// A whole chunk: its length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);
// Where the first chunk of type starts (at its length), or -1.
qsizetype pngChunkAt(const QByteArray& png, const char* type);
// png with the data of its first chunk of type replaced, its length and CRC to match.
QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data);
// Any PNG with its header's size fields set to what a hostile file claims.
QByteArray withClaimedPngSize(const QByteArray& png, int width, int height);

} // namespace fr::test
