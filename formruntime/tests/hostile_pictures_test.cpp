// Picture files a program meets in a hostile world: special files, huge and padded files,
// damaged headers and data, pictures of other formats under the program's names, files that
// cost work out of all proportion to their size, and a capped address space. None may hang the
// program, hold its window, or take memory or processor time beyond what the picture may; a
// picture that cannot be shown gives one warning line naming it as the program wrote it, and
// the next picture still loads.

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "frtest.h"
#include "giffiles.h"
#include "jpegfiles.h"
#include "pictures/decodepool.h"
#include "pictures/decoderprocess.h"
#include "pngfiles.h"
#include "tifffiles.h"

namespace {

const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 3000, 3000, {}, {}, -1},
    {"Image1", fr::Kind::Image, "", 0, 0, 1500, 1500, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Image2", fr::Kind::Image, "", 1500, 0, 1500, 1500, {}, {}, -1},
};

// Pictures sit in a folder of their own, named with a backslash as the programs write paths.
const QString kFolder = QStringLiteral("Папка");
std::string asWritten(const QString& name) { return (kFolder + '\\' + name).toStdString(); }

constexpr qint64 kMiB = qint64(1) << 20;

// A small picture of one color in the given format.
QByteArray encoded(const char* format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    return fr::test::encoded(image, format);
}

// A BMP header for a 24-bit picture of the given size, with no pixels after it.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray h(54, '\0');
    auto put32 = [&](int at, quint32 v) { for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (8 * i)) & 0xFF); };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    h[26] = 1;
    h[28] = 24;
    return h;
}

void write(const QString& name, const QByteArray& bytes, qint64 size = -1)
{
    QFile f(QDir(kFolder).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    if (size >= 0)
        QVERIFY(f.resize(size)); // the rest is a sparse tail of zeros
}

int linesOf(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// The bytes this process has read from files so far; -1 where the system does not tell.
qint64 bytesRead()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

// Of the whole process, every thread, and of its decoder processes, those that run (as the
// system counts them for each) and those that ended.
double cpuMs()
{
    const double tickMs = 1e3 / double(sysconf(_SC_CLK_TCK));
    double running = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
            if (pid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // After the command's name, which may hold spaces: utime and stime are fields 14 and 15.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                running += double(fields[11].toLongLong() + fields[12].toLongLong()) * tickMs;
        }
    }
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    rusage self{}, ended{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &ended);
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(ended.ru_utime) + ms(ended.ru_stime) + running;
}

// The longest the window may go without answering (the UI thread decodes little at a time), and
// the longest a cancelled decode may go on. The sanitizers slow our own loops several times over.
double promptMs() { return fr::test::underSanitizer() ? 400 : 100; }

// A heavy picture within the work budget: 30 scans that each pass a million blocks, about a
// second of decoding.
QByteArray heavyJpeg() { return fr::test::jpegOfScans(8000, 8000, 30); }

// The same with a DC scan before its AC scans and every AC scan a first scan of a band of its
// own, none refining the last bit: libjpeg then guesses the AC terms from the DC terms, so that
// even at an eighth every scan is decoded, 31 of a million blocks each.
QByteArray heavyGuessedJpeg()
{
    QByteArray jpeg = fr::test::jpegOfScans(8000, 8000, 30, false);
    const qsizetype first = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // A million blocks' DC terms, each the table's one code, a 0 bit for no change.
    return jpeg.insert(first, QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10) + QByteArray(1000 * 1000 / 8, '\0'));
}

enum class Outcome { Shows, Refused };

// Where the last chunk of a type starts (at its length).
qsizetype lastChunkAt(const QByteArray& png, const char* type) { return png.lastIndexOf(type) - 4; }

QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(~bytes[at]);
    return bytes;
}

// A PNG's header fields changed, its CRC to match.
QByteArray withHeader(const QByteArray& png, int at, char value)
{
    QByteArray header = png.mid(fr::test::pngChunkAt(png, "IHDR") + 8, 13);
    header[at] = value;
    return fr::test::withPngChunk(png, "IHDR", header);
}

QByteArray withData(const QByteArray& png, int at, char value)
{
    QByteArray data = png.mid(fr::test::pngChunkAt(png, "IDAT") + 8, 8192);
    data[at] = value;
    return fr::test::withPngChunk(png, "IDAT", data);
}

// A noisy 200 x 150 RGB picture in chunks of 8 KiB, cut, with bad CRCs and compressed data, and
// with headers that lie.
void writeDamagedPngs()
{
    const QByteArray png = fr::test::pngFile({.size = QSize(200, 150)});
    const qsizetype firstData = fr::test::pngChunkAt(png, "IDAT"), lastData = lastChunkAt(png, "IDAT");
    QVERIFY(firstData > 0 && lastData > firstData);
    write("png_cut_in_header.png", png.left(20));
    write("png_cut_after_header.png", png.left(33));
    write("png_cut_in_data.png", png.left(firstData + 100));
    write("png_cut_half.png", png.left(png.size() / 2));
    write("png_cut_in_last_crc.png", png.left(png.size() - 12 - 2));
    write("png_no_end_chunk.png", png.chopped(12));
    write("png_bad_header_crc.png", flipped(png, 29));
    write("png_bad_data_crc.png", flipped(png, firstData + 8 + 8192));
    write("png_bad_last_data_crc.png", flipped(png, png.size() - 12 - 1));
    write("png_bad_zlib_header.png", withData(png, 0, 0x79));
    write("png_bad_deflate_block.png", withData(png, 2, char(png[firstData + 10] | 0x06)));
    write("png_claims_taller.png", fr::test::withClaimedPngSize(png, 200, 300));
    write("png_claims_wider.png", fr::test::withClaimedPngSize(png, 400, 150));
    write("png_claims_shorter.png", fr::test::withClaimedPngSize(png, 200, 10));
    write("png_claims_no_width.png", fr::test::withClaimedPngSize(png, 0, 150));
    write("png_claims_million_wide.png", fr::test::withClaimedPngSize(png, 1000001, 150));
    write("png_claims_20000.png", fr::test::withClaimedPngSize(png, 20000, 20000));
    write("png_claims_10000x10100.png", fr::test::withClaimedPngSize(png, 10000, 10100));
    write("png_depth_3.png", withHeader(png, 8, 3));
    write("png_color_type_5.png", withHeader(png, 9, 5));
    write("png_palette_16_bits.png", withHeader(withHeader(png, 9, 3), 8, 16));
    write("png_interlace_method_2.png", withHeader(png, 12, 2));
    const QByteArray palette = fr::test::pngFile({.color = fr::test::PngOptions::Color::Palette});
    const qsizetype plte = fr::test::pngChunkAt(palette, "PLTE");
    write("png_no_palette.png", QByteArray(palette).remove(plte, 12 + 256 * 3));
}

} // namespace

class HostilePicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachFile_data();
    void eachFile();
    void showsWhatOtherViewersShow_data();
    void showsWhatOtherViewersShow();
    void ownSizeBesideTheWindow_data();
    void ownSizeBesideTheWindow();
    void cancelRunningDecode_data();
    void cancelRunningDecode();
    void unreadableFile();
    void cappedAddressSpace();
    void threeDecodesUnderACapThatFitsOne_data();
    void threeDecodesUnderACapThatFitsOne();

private:
    void runAgainCapped(const char* test); // the test function again, in a child process
    fr::test::ScratchFolder m_dir;
    int m_socket = -1;
};

void HostilePicturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
    QVERIFY(QDir().mkdir(kFolder));
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray bmp = encoded("BMP");
    write("good.jpg", jpeg);
    write("empty.jpg", {});
    write("truncated.jpg", jpeg.left(jpeg.size() / 2));
    write("truncated.bmp", bmp.left(bmp.size() / 2));
    write("huge.bmp", bmpHeader(100000, 100000));
    write("huge.jpg", fr::test::withClaimedSize(encoded("JPEG"), 65535, 65535)); // the most a JPEG frame header can claim
    write("text.jpg", "no picture at all");
    QVERIFY(QDir(kFolder).mkdir("folder.jpg"));
    // A picture followed by 300 MB: only the picture is read.
    write("padded.jpg", jpeg, jpeg.size() + 300 * kMiB);
    write("padded.bmp", bmp, bmp.size() + 300 * kMiB);
    // Other formats under the programs' names show.
    write("png.jpg", encoded("PNG"));
    write("png.bmp", encoded("PNG"));
    write("gif.jpg", fr::test::twoFrameGif());
    write("gif.bmp", fr::test::twoFrameGif());
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        write("tiff.jpg", encoded("TIFF"));
        const QByteArray tiff = encoded("TIFF");
        write("cut.tif", tiff.left(tiff.size() / 2)); // its directory at the end is lost
    }
    {
        // Claiming 6000 x 6000 at 16 bits a channel, in 137 MiB at 8 bits a channel; its data
        // runs out in the first row.
        QImage deep(8, 8, QImage::Format_RGBA64);
        deep.fill(QColor(10, 200, 30, 128));
        write("rgba16_6000.png", fr::test::withClaimedPngSize(fr::test::encoded(deep, "PNG"), 6000, 6000));
    }
    writeDamagedPngs();
    // Formats read through Qt may be held whole, so their files may be 64 MiB at most, and
    // exactly that. A PNG is read as a stream, only as far as its picture data.
    const QByteArray ppm = encoded("PPM");
    write("atcap.ppm", ppm, 64 * kMiB);
    write("overcap.ppm", ppm, 64 * kMiB + 1);
    const QByteArray png = encoded("PNG");
    write("padded.png", png, png.size() + 300 * kMiB);
    // A start marker and a JFIF segment, then 300 MB of fill (sparse zeros) with the picture's
    // header behind it; and a picture behind more segments than any header has.
    const QByteArray jfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    write("fill.jpg", jfif, 300 * kMiB);
    {
        QFile f(QDir(kFolder).filePath("fill.jpg"));
        QVERIFY(f.open(QIODevice::Append));
        f.write(jpeg.mid(2));
    }
    QByteArray segments = jpeg;
    for (int i = 0; i < 2000; ++i)
        segments.insert(2, QByteArray("\xFF\xFE\x00\x02", 4));
    write("segments.jpg", segments);
    write("heavy.jpg", heavyJpeg());
    write("heavy_guessed.jpg", heavyGuessedJpeg());
    // Work out of proportion to the pixels: a 1 x 1 GIF whose stream runs on for a MB, each code
    // 4,091 pixels more; arithmetic-coded JPEGs of terms so large that libjpeg takes 6 us a
    // block; TIFFs of a row a strip; a PGM whose numbers lie behind 100 KiB of spaces.
    {
        QImage dot(1, 1, QImage::Format_Indexed8);
        dot.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        dot.fill(1);
        write("gif_runs_past_its_frame.gif", fr::test::gifFile(dot, {.codesPastTheFrame = 700'000}));
    }
    write("jpeg_large_terms_2400.jpg", fr::test::jpegOfLargeTerms(2400, 2400));
    write("jpeg_large_terms_8000.jpg", fr::test::jpegOfLargeTerms(8000, 8000));
    write("tiff_300000_strips.tif", fr::test::tiffOfStrips(8, 300'000, 1));
    write("tiff_2000000_strips.tif", fr::test::tiffOfStrips(8, 2'000'000, 1));
    const fr::test::JpegOptions grey{.width = 64, .height = 48, .colors = fr::test::JpegOptions::Colors::Grey};
    write("tiff_jpeg.tif", fr::test::tiffOfJpeg(fr::test::jpegFile(grey), 64, 48));
    fr::test::JpegOptions progressiveGrey = grey;
    progressiveGrey.progressive = true;
    write("tiff_progressive_jpeg.tif", fr::test::tiffOfJpeg(fr::test::jpegFile(progressiveGrey), 64, 48));
    write("pgm_header_of_spaces.pgm", "P2" + QByteArray(100 << 10, ' ') + "\n1 1\n255\n0\n");
    // Special files, also behind links: none may be opened in a way that can block.
    const QByteArray dir = QFile::encodeName(QDir(m_dir.path()).filePath(kFolder));
    QCOMPARE(mkfifo((dir + "/fifo.jpg").constData(), 0644), 0);
    QCOMPARE(symlink((dir + "/fifo.jpg").constData(), (dir + "/tofifo.bmp").constData()), 0);
    QCOMPARE(symlink("/dev/zero", (dir + "/zero.jpg").constData()), 0);
    QCOMPARE(symlink("/dev/urandom", (dir + "/urandom.bmp").constData()), 0);
    QCOMPARE(symlink("/nowhere/at/all.jpg", (dir + "/broken.jpg").constData()), 0);
    m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = dir + "/socket.jpg";
    QVERIFY(socketPath.size() < qsizetype(sizeof address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    QCOMPARE(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Files a fuzzer found or built to hurt the reader.
    for (const char* folder : {"pictures/hurt", "pictures/found"}) {
        for (const QFileInfo& hurt : QDir(QFINDTESTDATA(folder)).entryInfoList(QDir::Files)) {
            if (hurt.suffix() != "md") // each folder's README
                QVERIFY(QFile::copy(hurt.filePath(), QDir(kFolder).filePath(hurt.fileName())));
        }
    }
}

void HostilePicturesTest::eachFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // a part of the warning's reason; empty for any
    QTest::addColumn<qint64>("peakMiB");  // how much the peak memory may grow
    QTest::addColumn<qint64>("readMiB");  // how much of the file may be read
    struct Row {
        const char* file;
        Outcome outcome;
        const char* reason;
        qint64 peakMiB = 64;
        const char* ownReason = nullptr; // at own size, where that differs
        qint64 readMiB = 80;
    };
    const Row rows[] = {
        {"empty.jpg", Outcome::Refused, "empty"},
        {"truncated.jpg", Outcome::Refused, ""},
        {"truncated.bmp", Outcome::Refused, "damaged"},
        {"folder.jpg", Outcome::Refused, "folder"},
        {"huge.bmp", Outcome::Refused, ""},
        {"huge.jpg", Outcome::Refused, ""},
        {"text.jpg", Outcome::Refused, "not a picture"},
        {"missing.jpg", Outcome::Refused, "no such file"},
        {"fifo.jpg", Outcome::Refused, "not a regular file"},
        {"tofifo.bmp", Outcome::Refused, "not a regular file"},
        {"socket.jpg", Outcome::Refused, "not a regular file"},
        {"zero.jpg", Outcome::Refused, "not a regular file"},
        {"urandom.bmp", Outcome::Refused, "not a regular file"},
        {"broken.jpg", Outcome::Refused, ""},
        {"padded.jpg", Outcome::Shows, "", 64, nullptr, 1},
        {"padded.bmp", Outcome::Shows, "", 64, nullptr, 1},
        {"png.jpg", Outcome::Shows, ""},
        {"png.bmp", Outcome::Shows, ""},
        {"gif.jpg", Outcome::Shows, ""},
        {"gif.bmp", Outcome::Shows, ""},
        {"tiff.jpg", Outcome::Shows, ""},
        // Read a piece at a time where Qt asks, never held whole: 64 MiB of file for a small
        // picture. Copied whole, the peak would grow by all 64.
        {"atcap.ppm", Outcome::Shows, "", 8},
        {"overcap.ppm", Outcome::Refused, "too large"},
        {"padded.png", Outcome::Shows, "", 64, nullptr, 1},
        {"bmp8_1x1_1color_index255.bmp", Outcome::Shows, ""},
        {"bmp_seg_34b.bmp", Outcome::Refused, ""},
        {"bmp_stride_overflow_34b.bmp", Outcome::Refused, ""},
        {"rle8_eob_only_64.bmp", Outcome::Refused, ""},
        {"rle8_16384.bmp", Outcome::Refused, ""},
        {"prog_cmyk_16384.jpg", Outcome::Refused, ""},
        {"scans6500_16384.jpg", Outcome::Refused, ""},
        {"jpeg_own_size_pixels_1gib.jpg", Outcome::Refused, ""},
        // A progressive picture's coefficients within the budget, for a file that then ends.
        {"jpeg_libjpeg_buffer_320mib.jpg", Outcome::Refused, "", 384},
        {"bmp_29b_scaled_copy_630mib.bmp", Outcome::Refused, ""},
        {"bmp_rle4_92b_reader_448mib.bmp", Outcome::Refused, ""},
        {"bmp_rle4_78b_scaled_copy_512mib.bmp", Outcome::Refused, ""},
        {"bmp_30b_odd_header_unwritten_indices.bmp", Outcome::Refused, ""},
        {"bmp_rle4_ends_early_unwritten_indices.bmp", Outcome::Refused, ""},
        // 16 x 60416, arithmetic-coded and turned: scaling it into a frame costs no more than its pixels.
        {"jpeg_tall_arithmetic_turned.jpg", Outcome::Shows, ""},
        {"jpeg_tall_arithmetic_turned_2.jpg", Outcome::Shows, ""},
        // Files other viewers show; the palette ones with no line from libpng either.
        {"im_rle8_w5.bmp", Outcome::Shows, ""},
        {"j_baseline_noEOI.jpg", Outcome::Shows, ""},
        {"im_argb32_v5.bmp", Outcome::Shows, ""},
        {"im_argb4444_v5.bmp", Outcome::Shows, ""},
        {"png_index_past_palette.png", Outcome::Shows, ""},
        {"gif_index_past_palette.gif", Outcome::Shows, ""},
        // libtiff's and Qt's own lines stay off standard error.
        {"cap_16385x16384.tif", Outcome::Refused, "too large"},
        {"cut.tif", Outcome::Refused, "Failed to read directory"},
        {"rgba16_6000.png", Outcome::Refused, "Not enough image data"},
        // 500 scans that each pass every block: within the memory budget and the scan cap; each
        // refines again a bit already refined, which refuses them at once, stretched as at their
        // own size (where the first does not fit the memory).
        {"refine500_12800.jpg", Outcome::Refused, "sends again", 64, "too large"},
        {"refine500_8000_own.jpg", Outcome::Refused, "sends again"},
        // Within the work budget, about a second of decoding; at its own size 366 MiB.
        {"heavy.jpg", Outcome::Shows, "", 384},
        // Its stream cut where the frame is full, so that Qt's reader never walks the rest.
        {"gif_runs_past_its_frame.gif", Outcome::Shows, ""},
        // Half a second beside the window; the other stopped by the time it takes, 2 s, as much
        // as the budget holds: it would take 6 s. At its own size 244 MiB.
        {"jpeg_large_terms_2400.jpg", Outcome::Shows, ""},
        {"jpeg_large_terms_8000.jpg", Outcome::Refused, "too much work", 300},
        // A strip costs libtiff 0.2 us: 300,000 of them 60 ms, counted; more than any writer
        // makes, refused at once, before libtiff reads the header.
        {"tiff_300000_strips.tif", Outcome::Shows, ""},
        {"tiff_2000000_strips.tif", Outcome::Refused, "more strips or tiles than any writer makes"},
        {"tiff_jpeg.tif", Outcome::Shows, ""},
        {"tiff_progressive_jpeg.tif", Outcome::Refused, "progressive"},
        {"pgm_header_of_spaces.pgm", Outcome::Refused, "no PNM header within 64 KiB"},
        {"fill.jpg", Outcome::Refused, "fill", 64, nullptr, 1},
        {"segments.jpg", Outcome::Refused, "segments", 64, nullptr, 1},
        // Damaged PNGs: libpng's message goes into the reason, never to the terminal.
        {"png_cut_in_header.png", Outcome::Refused, "unreadable PNG header (the file ends early)"},
        {"png_cut_after_header.png", Outcome::Refused, "unreadable PNG header (the file ends early)"},
        {"png_cut_in_data.png", Outcome::Refused, "damaged or truncated picture data (the file ends early)"},
        {"png_cut_half.png", Outcome::Refused, "damaged or truncated picture data (the file ends early)"},
        {"png_cut_in_last_crc.png", Outcome::Refused, "damaged or truncated picture data (the file ends early)"},
        // The picture data whole, only the end chunk missing, as the end marker of a JPEG.
        {"png_no_end_chunk.png", Outcome::Shows, ""},
        {"png_bad_header_crc.png", Outcome::Refused, "unreadable PNG header (IHDR: CRC error)"},
        {"png_bad_data_crc.png", Outcome::Refused, "(IDAT: CRC error)"},
        {"png_bad_last_data_crc.png", Outcome::Refused, "(IDAT: CRC error)"},
        {"png_bad_zlib_header.png", Outcome::Refused, "(IDAT: incorrect header check)"},
        {"png_bad_deflate_block.png", Outcome::Refused, "(IDAT: invalid block type)"},
        {"png_claims_taller.png", Outcome::Refused, "(Not enough image data)"},
        {"png_claims_wider.png", Outcome::Refused, "damaged or truncated picture data"},
        // Its first ten rows, the data beyond them not followed.
        {"png_claims_shorter.png", Outcome::Shows, ""},
        {"png_claims_no_width.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_claims_million_wide.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_claims_20000.png", Outcome::Refused, "picture too large (20000 x 20000)"},
        // Reduced into the frame it fits, and its data is found short; at its own size it does not.
        {"png_claims_10000x10100.png", Outcome::Refused, "damaged or truncated picture data", 64, "(386 MiB needed, at most 384 MiB)"},
        {"png_depth_3.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_color_type_5.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_palette_16_bits.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_interlace_method_2.png", Outcome::Refused, "unreadable PNG header (Invalid IHDR data)"},
        {"png_no_palette.png", Outcome::Refused, "unreadable PNG header"},
    };
    const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
    for (const Row& row : rows) {
        if (!tiff && (QByteArray(row.file).startsWith("tiff") || QByteArray(row.file).endsWith(".tif")))
            continue;
        QTest::addRow("%s stretched", row.file) << QString(row.file) << true << row.outcome
                                                << QString(row.reason) << row.peakMiB << row.readMiB;
        QTest::addRow("%s own size", row.file) << QString(row.file) << false << row.outcome
                                               << QString(row.ownReason ? row.ownReason : row.reason) << row.peakMiB << row.readMiB;
    }
}

void HostilePicturesTest::eachFile()
{
    QFETCH(QString, file);
    QFETCH(bool, stretched);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);
    QFETCH(qint64, peakMiB);
    QFETCH(qint64, readMiB);
    fr::Form form(kLayout);
    fr::Image& image = form.image(stretched ? "Image1" : "Image2");
    image.setPicture(fr::LoadPicture(asWritten("good.jpg")));
    QVERIFY(fr::test::waitForPictures());
    fr::test::resetPeakResident();
    const long before = fr::test::residentKib();
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuMs();
    const qint64 readBefore = bytesRead();
    std::string warnings;
    double gapMs = 0;
    {
        fr::test::StderrCapture err;
        const fr::test::LongestGap gap;
        image.setPicture(fr::LoadPicture(asWritten(file)));
        QVERIFY(fr::test::waitForPictures(30000));
        gapMs = gap.ms();
        warnings = err.text();
    }
    // A hang, not a slow machine: what a picture may cost is held to by the processor time below,
    // and a machine busy with other work may stretch 2 s of it well beyond 5 s of the clock.
    QVERIFY2(clock.elapsed() < 30000, "a hostile picture must not hang the program");
    // A few seconds of one core at most, whatever the picture.
    const double cpu = cpuMs() - cpuBefore;
    QVERIFY2(cpu < 3000, qPrintable(QStringLiteral("%1 ms of processor time").arg(cpu)));
    QVERIFY2(gapMs < promptMs(), qPrintable(QStringLiteral("the window went %1 ms without answering").arg(gapMs)));
    if (readBefore >= 0) {
        const qint64 read = bytesRead() - readBefore;
        QVERIFY2(read < readMiB * kMiB, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    }
    if (!fr::test::underSanitizer()) {
        const long grown = fr::test::peakResidentKib() - before;
        QVERIFY2(grown < peakMiB * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grown)));
    }
    if (outcome == Outcome::Shows) {
        QVERIFY2(!image.picture().isNone(), warnings.c_str());
        QCOMPARE(warnings, std::string());
    } else {
        QVERIFY(image.picture().isNone());
        QCOMPARE(linesOf(warnings), 1);
        const std::string start = "warning: cannot load picture \"" + asWritten(file) + "\": ";
        QVERIFY2(warnings.rfind(start, 0) == 0, warnings.c_str());
        QVERIFY2(QString::fromStdString(warnings).contains(reason), warnings.c_str());
    }
    // The program goes on: the next good picture shows.
    image.setPicture(fr::LoadPicture(asWritten("good.jpg")));
    QVERIFY(fr::test::waitForPictures());
    QVERIFY(!image.picture().isNone());
}

namespace {

// A picture from its pixels, row by row, each 0xAARRGGBB as a viewer reads it (not premultiplied).
QImage pixelsOf(QSize size, const QList<QRgb>& argb)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int i = 0; i < argb.size(); ++i)
        image.setPixel(i % size.width(), i / size.width(), argb[i]);
    return image;
}

QImage rowsOf(int width, const QList<QRgb>& rows)
{
    QList<QRgb> argb;
    for (QRgb row : rows)
        argb += QList<QRgb>(width, row);
    return pixelsOf(QSize(width, int(rows.size())), argb);
}

} // namespace

// The pixels shown at own size, against what other viewers (Pillow, and ImageMagick where
// Pillow reads no such file) show for the same file.
void HostilePicturesTest::showsWhatOtherViewersShow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QImage>("shows");
    // Rows coded out to the padded width of 8: red, purple, blue from the top.
    QTest::newRow("RLE8 into the padding") << "im_rle8_w5.bmp" << rowsOf(5, {0xFFFF0000, 0xFF800080, 0xFF0000FF});
    QTest::newRow("32-bit alpha mask") << "im_argb32_v5.bmp"
                                       << pixelsOf({4, 2}, {0xFFFF0000, 0x8000FF00, 0x400000FF, 0x00000000,
                                                            0xC0FF8000, 0xFF0080FF, 0x1A800080, 0xE60A141E});
    // Pillow reads no 16-bit alpha: the file's 4-bit fields, each scaled by 17.
    QTest::newRow("16-bit 4-4-4-4 alpha mask") << "im_argb4444_v5.bmp"
                                               << pixelsOf({4, 2}, {0xFFFF0000, 0x7700FF00, 0x330000FF, 0x00000000,
                                                                    0xBBFF7700, 0xFF0077FF, 0x11770077, 0xDD001111});
    // One rule in every format: an index past the palette shows black.
    QTest::newRow("GIF index past its table") << "gif_index_past_palette.gif"
                                              << pixelsOf({4, 1}, {0xFFFF0000, 0xFF0000FF, 0xFF000000, 0xFF000000});
    // A stream cut where its frame is full loses none of the frame, in rows or interlaced.
    const QList<QRgb> table = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
    QImage indexed(5, 9, QImage::Format_Indexed8);
    indexed.setColorTable(table);
    QList<QRgb> lights;
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            indexed.scanLine(y)[x] = uchar((x + 2 * y) % 5);
            lights += table[(x + 2 * y) % 5];
        }
    for (const bool interlaced : {false, true}) {
        const QString name = interlaced ? "gif_interlaced_runs_on.gif" : "gif_runs_on.gif";
        write(name, fr::test::gifFile(indexed, {.codesPastTheFrame = 5000, .interlaced = interlaced}));
        QTest::addRow("GIF whose stream runs on%s", interlaced ? ", interlaced" : "") << name << pixelsOf({5, 9}, lights);
    }
    QList<QRgb> png(256, 0xFF000000);
    png[0] = 0xFFFF0000;
    png[1] = 0xFF0000FF;
    QTest::newRow("PNG index past its PLTE") << "png_index_past_palette.png" << pixelsOf({16, 16}, png);
    QTest::newRow("BMP index past its palette") << "bmp8_1x1_1color_index255.bmp" << pixelsOf({1, 1}, {0xFF000000});
    // Without its end marker, as another decoder shows the file with the marker put back.
    QFile jpeg(QDir(kFolder).filePath("j_baseline_noEOI.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    QByteArray marked = jpeg.readAll() + "\xFF\xD9";
    QBuffer buffer(&marked);
    QImageReader reader(&buffer, "jpeg");
    const QImage whole = reader.read();
    QVERIFY2(!whole.isNull(), qPrintable(reader.errorString()));
    // Pillow's pixels at three places.
    QCOMPARE(whole.pixel(0, 0), qRgb(230, 20, 21));
    QCOMPARE(whole.pixel(320, 240), qRgb(130, 126, 153));
    QCOMPARE(whole.pixel(639, 479), qRgb(253, 255, 0));
    QTest::newRow("JPEG without its end marker") << "j_baseline_noEOI.jpg" << whole;
}

void HostilePicturesTest::showsWhatOtherViewersShow()
{
    QFETCH(QString, file);
    QFETCH(QImage, shows);
    fr::Form form(kLayout);
    fr::Image& image = form.image("Image2");
    {
        fr::test::StderrCapture err;
        image.setPicture(fr::LoadPicture(asWritten(file)));
        QVERIFY(fr::test::waitForPictures());
        QCOMPARE(err.text(), std::string());
    }
    const QImage shown = fr::test::shownImage(image);
    QCOMPARE(shown.size(), shows.size());
    const QImage want = shows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb got = shown.format() == QImage::Format_RGB32 ? shown.pixel(x, y) | 0xFF000000u
                                                                     : reinterpret_cast<const QRgb*>(shown.constScanLine(y))[x];
            const QRgb expected = reinterpret_cast<const QRgb*>(want.constScanLine(y))[x];
            QVERIFY2(got == expected, qPrintable(QStringLiteral("(%1, %2) is %3, not %4").arg(x).arg(y).arg(got, 8, 16).arg(expected, 8, 16)));
        }
}

void HostilePicturesTest::ownSizeBesideTheWindow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("atOnce"); // shown before setPicture returns
    QTest::addColumn<bool>("shows");
    QTest::newRow("a card") << "card.bmp" << true << true;
    QTest::newRow("a progressive photograph") << "progressive.jpg" << false << true;
    QTest::newRow("a heavy picture within the work budget") << "heavy.jpg" << false << true;
    QTest::newRow("500 refinement scans") << "refine500_8000_own.jpg" << true << false;
}

// At its own size a picture that takes little work shows at once; one that takes more is
// decoded beside the window, the control taking its size at once; the window answers.
void HostilePicturesTest::ownSizeBesideTheWindow()
{
    QFETCH(QString, file);
    QFETCH(bool, atOnce);
    QFETCH(bool, shows);
    if (!QFile::exists(QDir(kFolder).filePath("card.bmp"))) {
        QImage card(81, 121, QImage::Format_RGB32);
        card.fill(Qt::white);
        QVERIFY(card.save(QDir(kFolder).filePath("card.bmp"), "BMP"));
        write("progressive.jpg", fr::test::jpegFile({.width = 4000, .height = 3000, .progressive = true}));
    }
    fr::Form form(kLayout);
    form.show();
    fr::Image& image = form.image("Image2");
    const fr::Picture picture = fr::LoadPicture(asWritten(file));
    QVERIFY(!picture.isNone());
    std::string warnings;
    double gapMs = 0;
    {
        fr::test::StderrCapture err;
        const fr::test::LongestGap gap;
        image.setPicture(picture);
        QCOMPARE(fr::test::decodesPending(), !atOnce);
        if (shows) {
            QCOMPARE(image.width(), picture.width());
            QCOMPARE(image.height(), picture.height());
        }
        QCOMPARE(!fr::test::shownImage(image).isNull(), shows && atOnce);
        QVERIFY(fr::test::waitForPictures(20000));
        gapMs = gap.ms();
        warnings = err.text();
    }
    QVERIFY2(gapMs < promptMs(), qPrintable(QStringLiteral("the window went %1 ms without answering").arg(gapMs)));
    QCOMPARE(!image.picture().isNone(), shows);
    QCOMPARE(linesOf(warnings), shows ? 0 : 1);
    if (shows)
        QCOMPARE(fr::test::shownImage(image).size(), QSize(picture.width(), picture.height()));
}

void HostilePicturesTest::cancelRunningDecode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("stretched");
    QTest::addColumn<int>("afterMs");
    // A JPEG of a second's work, in each of its stages; a PNG of 36 megapixels.
    // Stretched, at an eighth, heavy.jpg takes no time: the JPEG there is one whose terms are
    // all decoded, a quarter of a second's work.
    struct Row {
        const char* file;
        bool stretched;
        std::vector<int> delays;
    };
    for (const Row& row : {Row{"heavy.jpg", false, {0, 30, 300}}, Row{"heavy_guessed.jpg", true, {0, 30, 100}},
                           Row{"large.png", false, {30, 200}}, Row{"large.png", true, {30, 200}}}) {
        for (const int ms : row.delays)
            QTest::addRow("%s %s, after %d ms", row.file, row.stretched ? "stretched" : "own size", ms) << QString(row.file) << row.stretched << ms;
    }
}

// A long decode, stopped part way by the frame's next picture: it ends within a fraction of a
// second and says nothing.
void HostilePicturesTest::cancelRunningDecode()
{
    QFETCH(QString, file);
    QFETCH(bool, stretched);
    QFETCH(int, afterMs);
    if (!QFile::exists(QDir(kFolder).filePath("large.png"))) {
        QImage large(6000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < large.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(large.scanLine(y));
            for (int x = 0; x < large.width(); ++x)
                row[x] = qRgb(x % 256, y % 256, (x / 256 + y / 256) * 8);
        }
        QVERIFY(large.save(QDir(kFolder).filePath("large.png"), "PNG", 50));
    }
    fr::Form form(kLayout);
    form.show();
    fr::Image& image = form.image(stretched ? "Image1" : "Image2");
    std::string warnings;
    qint64 stopMs = 0;
    {
        fr::test::StderrCapture err;
        image.setPicture(fr::LoadPicture(asWritten(file)));
        QTest::qWait(afterMs);
        QVERIFY(fr::test::decodesPending());
        QElapsedTimer clock;
        clock.start();
        image.setPicture(fr::Picture());
        QVERIFY(fr::test::waitForPictures());
        stopMs = clock.elapsed();
        warnings = err.text();
    }
    QVERIFY2(stopMs < promptMs(), qPrintable(QStringLiteral("the decode went on for %1 ms").arg(stopMs)));
    QVERIFY2(warnings.empty(), warnings.c_str());
    QVERIFY(image.picture().isNone());
    QVERIFY(fr::test::shownImage(image).isNull());
}

void HostilePicturesTest::unreadableFile()
{
    write("locked.jpg", encoded("JPEG"));
    QVERIFY(QFile::setPermissions(QDir(kFolder).filePath("locked.jpg"), QFileDevice::Permissions()));
    // Root reads every file, so the check runs as an ordinary user in a child process.
    const int status = fr::test::runInChild([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        fr::test::StderrCapture err;
        const fr::Picture picture = fr::LoadPicture(asWritten("locked.jpg"));
        const std::string text = err.text();
        return picture.isNone() && linesOf(text) == 1 && text.find(asWritten("locked.jpg")) != std::string::npos ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

namespace {

// The album's three stretched frames and an image at its own size.
const fr::Layout kAlbum = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 9000, 4500, {}, {}, -1},
    {"Image1", fr::Kind::Image, "", 0, 0, 2415, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Image2", fr::Kind::Image, "", 2500, 0, 2535, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Image3", fr::Kind::Image, "", 5100, 0, 2415, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Plain", fr::Kind::Image, "", 7600, 0, 1000, 1000, {}, {}, -1},
};

fr::Image& frame(fr::Form& form, int i) { return form.image(QStringLiteral("Image%1").arg(i + 1).toStdString()); }

// In the child: the address space from now on at most what is mapped now and headroom more.
bool capAddressSpace(qint64 headroom)
{
    QDir::setCurrent(qEnvironmentVariable("FR_CAPPED_CHILD"));
    std::ifstream status("/proc/self/status");
    long vmKib = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            vmKib = std::atol(line.c_str() + 7);
    const rlim_t cap = rlim_t(vmKib) * 1024 + rlim_t(headroom);
    const rlimit limit{cap, cap};
    return vmKib > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

void HostilePicturesTest::runAgainCapped(const char* test)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FR_CAPPED_CHILD", m_dir.path());
    child.setProcessEnvironment(env);
    // Of a data-driven test, the row that runs here.
    const char* row = QTest::currentDataTag();
    child.start(QCoreApplication::applicationFilePath(), {row ? QStringLiteral("%1:%2").arg(test, row) : QString(test)});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    QVERIFY2(ended, "the program waited for good under a capped address space");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardOutput().constData());
}

// With little address space left, no thread can start: nothing may wait for one, a picture
// that fits still shows, and one that does not fails like any unreadable picture. Run in a
// process of its own, started again with the cap.
void HostilePicturesTest::cappedAddressSpace()
{
    if (fr::test::underSanitizer())
        QSKIP("the sanitizers' shadow memory cannot live under a capped address space");
    const QStringList photos = {"photo1.jpg", "photo2.jpg", "photo3.jpg", "large.jpg"};
    if (qEnvironmentVariableIsSet("FR_CAPPED_CHILD")) {
        QVERIFY(capAddressSpace(128 * kMiB));
        fr::Form form(kAlbum);
        form.show();
        for (int i = 0; i < 3; ++i)
            frame(form, i).setPicture(fr::LoadPicture(asWritten(photos[i])));
        QVERIFY(fr::test::waitForPictures(60000));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!frame(form, i).picture().isNone());
        form.image("Image1").setPicture(fr::LoadPicture(asWritten("large.jpg")));
        std::string warnings;
        {
            fr::test::StderrCapture err;
            // 8000 x 6000 at its own size needs more than is left: refused, not a crash.
            form.image("Plain").setPicture(fr::LoadPicture(asWritten("large.jpg")));
            QVERIFY(fr::test::waitForPictures(60000));
            warnings = err.text();
        }
        QVERIFY(!form.image("Image1").picture().isNone());
        QVERIFY(form.image("Plain").picture().isNone());
        QCOMPARE(linesOf(warnings), 1);
        QVERIFY2(warnings.find("memory") != std::string::npos, warnings.c_str());
        form.image("Plain").setPicture(fr::LoadPicture(asWritten("good.jpg")));
        QVERIFY(fr::test::waitForPictures(60000));
        QVERIFY(!form.image("Plain").picture().isNone());
        return;
    }
    for (int i = 0; i < 4; ++i) {
        QImage photo(i < 3 ? QSize(4000, 3000) : QSize(8000, 6000), QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 60, 200, 200));
        QVERIFY(photo.save(QDir(kFolder).filePath(photos[i]), "JPEG", 80));
    }
    runAgainCapped("cappedAddressSpace");
}

// Three progressive 48-megapixel pictures, each needing 137 MiB of coefficients, under an
// address-space cap that holds one such decode and not two: each that failed for memory runs
// again once the others have ended, and all three show, the window answering throughout. They
// are 1200 x 40000, so that an eighth of their width no longer covers the frame and libjpeg
// needs its whole coefficient buffer (a 4:3 photograph shown at an eighth needs none). Decoded
// in this process, whose cap they share; through decoder processes, each under its own limit,
// the program's cap holds none of them and none runs again.
void HostilePicturesTest::threeDecodesUnderACapThatFitsOne_data()
{
    QTest::addColumn<bool>("inProcess");
    QTest::addColumn<bool>("threadsFirst");
    QTest::addColumn<qint64>("headroom");
    // A program that has shown pictures before the cap: its decode threads are there.
    QTest::newRow("threads started before the cap") << true << true << 220 * kMiB;
    // A program started under the cap: its decode threads start with the decodes, and the cap
    // holds their stacks and all else a thread costs besides one decode.
    QTest::newRow("threads started under the cap") << true << false << 250 * kMiB;
    // A cap that holds the threads' stacks and not one of the decodes.
    QTest::newRow("through decoder processes") << false << false << 100 * kMiB;
}

void HostilePicturesTest::threeDecodesUnderACapThatFitsOne()
{
    if (fr::test::underSanitizer())
        QSKIP("the sanitizers' shadow memory cannot live under a capped address space");
    QFETCH(bool, inProcess);
    QFETCH(bool, threadsFirst);
    QFETCH(qint64, headroom);
    if (qEnvironmentVariableIsSet("FR_CAPPED_CHILD")) {
        fr::setDecodePlace(inProcess ? fr::DecodePlace::InProcess : fr::DecodePlace::Process);
        // The three at once, as on any machine of three cores or more.
        fr::setDecodeThreadLimit(3);
        fr::Form form(kAlbum);
        form.show();
        if (threadsFirst) {
            for (int i = 0; i < 3; ++i)
                frame(form, i).setPicture(fr::LoadPicture(asWritten("good.jpg")));
            QVERIFY(fr::test::waitForPictures());
            QVERIFY(fr::decodePoolStats().threads > 0);
        }
        QVERIFY(capAddressSpace(headroom));
        const qint64 againBefore = fr::decodePoolStats().ranAgain;
        std::string warnings;
        double gapMs = 0;
        {
            fr::test::StderrCapture err;
            const fr::test::LongestGap gap;
            for (int i = 0; i < 3; ++i)
                frame(form, i).setPicture(fr::LoadPicture(asWritten(QStringLiteral("progressive%1.jpg").arg(i + 1))));
            QVERIFY(fr::test::waitForPictures(60000));
            gapMs = gap.ms();
            warnings = err.text();
        }
        QVERIFY2(warnings.empty(), warnings.c_str());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!frame(form, i).picture().isNone());
        // In this process at least one failed beside another and was run again alone.
        if (inProcess)
            QVERIFY(fr::decodePoolStats().ranAgain - againBefore >= 1);
        else
            QCOMPARE(fr::decodePoolStats().ranAgain - againBefore, 0);
        QVERIFY2(gapMs < promptMs(), qPrintable(QStringLiteral("the window went %1 ms without answering").arg(gapMs)));
        return;
    }
    if (!QFile::exists(QDir(kFolder).filePath("progressive1.jpg"))) {
        const QByteArray photo = fr::test::jpegFile({.width = 1200, .height = 40000, .progressive = true});
        for (int i = 1; i <= 3; ++i)
            write(QStringLiteral("progressive%1.jpg").arg(i), photo);
    }
    runAgainCapped("threeDecodesUnderACapThatFitsOne");
}

FR_TEST_MAIN(HostilePicturesTest)
#include "hostile_pictures_test.moc"
