// make_picture_seeds FOLDER [EIGHTH_FOLDER]: writes the picture fuzzer's seed files, small pictures
// of every kind the JPEG reader meets, a few damaged ones, and one each of formats the runtime
// refuses; and into EIGHTH_FOLDER the eighth-scale fuzzer's: small progressive JPEGs of every
// sampling, scan script, restart interval and size from 1 x 1.
// The BMP seeds (bmp_*.bmp) come from the BMP tests' own writer, not from here.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <tuple>

#include "bmpfiles.h"
#include "colorprofiles.h"
#include "frtest.h"
#include "giffiles.h"
#include "jpegfiles.h"
#include "pngfiles.h"
#include "tifffiles.h"

namespace {

using fr::test::JpegOptions;

QString g_folder;
// The eighth-scale fuzzer's longest input (fuzz/run.sh).
constexpr qsizetype kEighthSeedBytes = 16384;
int g_failures = 0;

void write(const QString& name, const QByteArray& bytes)
{
    QFile f(QDir(g_folder).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        ++g_failures;
    }
}

QImage pattern()
{
    QImage image(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 16, y * 21, 255 - x * 8));
    return image;
}

// Qt writes no GIF: a 4×4 GIF89a with an 8-bit code size, a clear code before every few
// literals so that no code ever grows past 8 bits.
QByteArray gifFile()
{
    QByteArray b("GIF89a");
    b += QByteArray("\x04\x00\x04\x00\xF6\x00\x00", 7); // 4×4, a global table of 128 colors
    for (int i = 0; i < 128; ++i)
        b += char(i * 2), b += char(255 - i * 2), b += char(i);
    b += QByteArray("\x2C\x00\x00\x00\x00\x04\x00\x04\x00\x00", 10);
    b += char(7); // LZW minimum code size: literals 0..127, clear 128, end 129
    QByteArray codes;
    for (int i = 0; i < 16; ++i) {
        if (i % 8 == 0)
            codes += char(128);
        codes += char(i * 7);
    }
    codes += char(129);
    b += char(codes.size());
    b += codes;
    b += char(0);
    b += ';';
    return b;
}

// Qt writes TIFF only through an extra plugin: a 4×4 uncompressed 8-bit grey TIFF by hand.
QByteArray tiffFile()
{
    QByteArray b("II*\0", 4);
    auto put16 = [&](int v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    auto put32 = [&](int v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(8);
    const int entries = 8;
    const int pixels = 8 + 2 + entries * 12 + 4;
    put16(entries);
    auto entry = [&](int tag, int type, int value) {
        put16(tag);
        put16(type);
        put32(1);
        put32(value);
    };
    entry(256, 3, 4);      // width
    entry(257, 3, 4);      // height
    entry(258, 3, 8);      // bits per sample
    entry(259, 3, 1);      // no compression
    entry(262, 3, 1);      // black is zero
    entry(273, 4, pixels); // strip offset
    entry(278, 3, 4);      // rows per strip
    entry(279, 4, 16);     // strip byte count
    put32(0);
    for (int i = 0; i < 16; ++i)
        b += char(i * 16);
    return b;
}

// Everything before the first scan's data: markers and tables, no pixels.
QByteArray headerOnly(const QByteArray& jpeg)
{
    const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return jpeg.left(sos + 2 + length);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_picture_seeds FOLDER [EIGHTH_FOLDER]\n");
        return 2;
    }
    if (argc == 3) {
        g_folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(g_folder);
        int written = 0;
        for (const auto& [name, jpeg] : fr::test::progressiveVariety(400, 8)) {
            if (jpeg.size() <= kEighthSeedBytes && written < 120) {
                write(QStringLiteral("variety_%1.jpg").arg(written++, 3, 10, QLatin1Char('0')), jpeg);
            }
        }
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);

    using C = JpegOptions::Colors;
    using S = JpegOptions::Sampling;
    const struct {
        const char* name;
        JpegOptions options;
    } jpegs[] = {
        {"baseline", {}},
        {"baseline_444", {.sampling = S::S444}},
        {"baseline_422", {.sampling = S::S422}},
        {"odd_size_17x9", {.width = 17, .height = 9}},
        {"progressive", {.progressive = true}},
        {"progressive_444", {.sampling = S::S444, .progressive = true}},
        {"grey", {.colors = C::Grey}},
        {"grey_progressive", {.colors = C::Grey, .progressive = true}},
        {"cmyk", {.colors = C::Cmyk}},
        {"cmyk_progressive", {.colors = C::Cmyk, .progressive = true}},
        {"ycck", {.colors = C::Ycck}},
        {"ycck_progressive", {.colors = C::Ycck, .progressive = true}},
        {"restart", {.restartRows = 1}},
        {"restart_progressive", {.progressive = true, .restartRows = 1}},
        {"arithmetic", {.arithmetic = true}},
        {"arithmetic_progressive", {.progressive = true, .arithmetic = true}},
        {"arithmetic_grey", {.colors = C::Grey, .arithmetic = true}},
        {"arithmetic_cmyk_progressive", {.colors = C::Cmyk, .progressive = true, .arithmetic = true}},
    };
    for (const auto& j : jpegs)
        write(QStringLiteral("jpeg_%1.jpg").arg(j.name), fr::test::jpegFile(j.options));
    // Progressive pictures large enough for the fuzzer's small frame to show an eighth, which
    // reads their scans apart: each kind, its DC terms refined, whole or a component at a time.
    using P = JpegOptions::Progression;
    const struct {
        const char* name;
        JpegOptions options;
    } eighths[] = {
        {"grey", {.colors = C::Grey}},
        {"420", {}},
        {"422", {.sampling = S::S422}},
        {"444", {.sampling = S::S444}},
        {"cmyk", {.colors = C::Cmyk}},
        {"ycck", {.colors = C::Ycck}},
    };
    for (const auto& e : eighths) {
        for (const auto& [progression, name, restartRows] :
            {std::tuple{P::Libjpeg, "refined", 1}, std::tuple{P::DcWhole, "dc_whole", 0}, std::tuple{P::DcPerComponent, "dc_apart", 2}}) {
            JpegOptions o = e.options;
            o.width = 76; // not whole MCUs, for the blocks past the edge
            o.height = 74;
            o.quality = 20; // small enough for the fuzzer's longest input
            o.progressive = true;
            o.progression = progression;
            o.restartRows = restartRows;
            write(QStringLiteral("jpeg_eighth_%1_%2.jpg").arg(e.name, name), fr::test::jpegFile(o));
        }
    }
    const QByteArray unrefined =
        fr::test::jpegFile({.width = 76, .height = 74, .progressive = true, .progression = P::AcUnrefined, .quality = 20});
    write("jpeg_eighth_ac_unrefined.jpg", unrefined);
    const QByteArray eighth = fr::test::jpegFile({.width = 76, .height = 74, .progressive = true, .restartRows = 1, .quality = 20});
    write("jpeg_eighth_truncated.jpg", eighth.left(eighth.size() * 2 / 3));
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (bool bigEndian : {false, true})
            write(QStringLiteral("jpeg_exif%1_%2.jpg").arg(orientation).arg(bigEndian ? "be" : "le"),
                fr::test::jpegFile({.width = 16, .height = 8, .orientation = orientation, .exifBigEndian = bigEndian}));

    const QByteArray baseline = fr::test::jpegFile();
    const QByteArray progressive = fr::test::jpegFile({.progressive = true});
    write("jpeg_truncated.jpg", baseline.left(baseline.size() / 2));
    write("jpeg_progressive_truncated.jpg", progressive.left(progressive.size() * 2 / 3));
    write("jpeg_header_only.jpg", headerOnly(baseline));
    write("jpeg_no_end_marker.jpg", baseline.left(baseline.size() - 2));
    write("jpeg_progressive_no_end_marker.jpg", progressive.left(progressive.size() - 2));

    // Scans that each pass every block: beyond the work budget (273,000 blocks, 200 scans), and
    // within it.
    write("jpeg_scans_over_budget.jpg", fr::test::jpegOfScans(4200, 4160, 200));
    write("jpeg_scans_within_budget.jpg", fr::test::jpegOfScans(640, 480, 60));

    write("png.png", fr::test::encoded(pattern(), "PNG"));
    // Indices past a palette of three, and a header claiming more rows than its data holds.
    write("png_short_palette.png", fr::test::encoded(fr::test::indexedSample(3, 9, QSize(16, 5)), "PNG"));
    QImage deep(8, 8, QImage::Format_RGBA64);
    deep.fill(QColor(10, 200, 30, 128));
    write("png_rgba16_claims_6000.png", fr::test::withClaimedPngSize(fr::test::encoded(deep, "PNG"), 6000, 6000));
    // Every color type and depth the PNG decoder reads, transparent and interlaced, small.
    using Png = fr::test::PngOptions;
    using PC = Png::Color;
    const struct {
        const char* name;
        Png options;
    } pngs[] = {
        {"grey1", {.color = PC::Grey, .depth = 1}},
        {"grey2_transparent", {.color = PC::Grey, .depth = 2, .transparent = true}},
        {"grey4_interlaced", {.color = PC::Grey, .depth = 4, .interlaced = true}},
        {"grey8_transparent", {.color = PC::Grey, .transparent = true}},
        {"grey16", {.color = PC::Grey, .depth = 16}},
        {"grey16_transparent_interlaced", {.color = PC::Grey, .depth = 16, .interlaced = true, .transparent = true}},
        {"rgb8_transparent", {.transparent = true}},
        {"rgb8_interlaced", {.interlaced = true}},
        {"rgb16_transparent", {.depth = 16, .transparent = true}},
        {"palette1", {.color = PC::Palette, .depth = 1}},
        {"palette2_interlaced", {.color = PC::Palette, .depth = 2, .interlaced = true}},
        {"palette4_of_5_indices_past", {.color = PC::Palette, .depth = 4, .paletteEntries = 5, .indices = 16}},
        {"palette8_transparent", {.color = PC::Palette, .transparent = true, .paletteEntries = 40}},
        {"grey_alpha8", {.color = PC::GreyAlpha}},
        {"grey_alpha16_interlaced", {.color = PC::GreyAlpha, .depth = 16, .interlaced = true}},
        {"rgba8_extras", {.color = PC::Rgba, .extras = true}},
        {"rgba16", {.color = PC::Rgba, .depth = 16}},
        {"rgba16_interlaced", {.color = PC::Rgba, .depth = 16, .interlaced = true}},
    };
    for (const auto& p : pngs) {
        Png options = p.options;
        options.size = QSize(16, 12);
        write(QStringLiteral("png_%1.png").arg(p.name), fr::test::pngFile(options));
    }
    // Damaged: cut in its data, a bad CRC, a header claiming fewer rows than its data holds.
    const QByteArray rgb = fr::test::pngFile({.size = QSize(16, 12)});
    write("png_cut.png", rgb.left(rgb.size() * 2 / 3));
    QByteArray badCrc = rgb;
    badCrc[rgb.size() - 12 - 1] ^= 0x20;
    write("png_bad_crc.png", badCrc);
    write("png_claims_fewer_rows.png", fr::test::withClaimedPngSize(rgb, 16, 3));
    write("gif.gif", gifFile());
    write("tiff.tif", tiffFile());
    // Work out of proportion to the pixels, and color profiles.
    QImage dots(3, 2, QImage::Format_Indexed8);
    dots.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    dots.fill(1);
    write("gif_runs_past_its_frame.gif", fr::test::gifFile(dots, {.codesPastTheFrame = 300}));
    write("gif_interlaced.gif", fr::test::gifFile(pattern().convertToFormat(QImage::Format_Indexed8), {.interlaced = true}));
    write("jpeg_arithmetic_large_terms.jpg", fr::test::jpegOfLargeTerms(40, 24));
    write("tiff_strips.tif", fr::test::tiffOfStrips(4, 40, 1));
    write("tiff_jpeg.tif", fr::test::tiffOfJpeg(fr::test::jpegFile({.colors = JpegOptions::Colors::Grey}), 16, 12));
    const QByteArray wide = fr::test::wideGamutProfile();
    write("jpeg_profile.jpg", fr::test::withJpegProfile(baseline, wide, 300));
    write("png_profile.png", fr::test::withPngProfile(fr::test::encoded(pattern(), "PNG"), wide));
    return g_failures == 0 ? 0 : 1;
}
