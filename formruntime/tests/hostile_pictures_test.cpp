// Picture files a program meets in a hostile world: special files, huge and padded files,
// damaged headers and data, pictures of other formats under the program's names, and a capped
// address space. None may hang the program or take memory beyond the picture; a picture that
// cannot be shown gives one warning line naming it as the program wrote it, and the next
// picture still loads.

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
#include "jpegfiles.h"
#include "pngfiles.h"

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

// A small picture of one colour in the given format.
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

enum class Outcome { Shows, Refused };

} // namespace

class HostilePicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachFile_data();
    void eachFile();
    void showsWhatOtherViewersShow_data();
    void showsWhatOtherViewersShow();
    void unreadableFile();
    void cappedAddressSpace();

private:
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
        // Claiming 6000 x 6000 at 16 bits a channel: 275 MB as Qt decodes it, and 137 MB more in
        // 32 bits. Refused from the header, its data is never decoded.
        QImage deep(8, 8, QImage::Format_RGBA64);
        deep.fill(QColor(10, 200, 30, 128));
        write("rgba16_6000.png", fr::test::withClaimedPngSize(fr::test::encoded(deep, "PNG"), 6000, 6000));
    }
    // Such formats may be held whole, so their files may be 64 MiB at most, and exactly that.
    const QByteArray png = encoded("PNG");
    write("atcap.png", png, 64 * kMiB);
    write("overcap.png", png, 64 * kMiB + 1);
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
    struct Row {
        const char* file;
        Outcome outcome;
        const char* reason;
        qint64 peakMiB = 64;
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
        {"padded.jpg", Outcome::Shows, ""},
        {"padded.bmp", Outcome::Shows, ""},
        {"png.jpg", Outcome::Shows, ""},
        {"png.bmp", Outcome::Shows, ""},
        {"gif.jpg", Outcome::Shows, ""},
        {"gif.bmp", Outcome::Shows, ""},
        {"tiff.jpg", Outcome::Shows, ""},
        {"atcap.png", Outcome::Shows, ""},
        {"overcap.png", Outcome::Refused, "too large"},
        {"bmp8_1x1_1colour_index255.bmp", Outcome::Shows, ""},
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
        {"cut.tif", Outcome::Refused, "TIFFReadDirectory"},
        {"rgba16_6000.png", Outcome::Refused, "412 MiB needed"},
    };
    const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
    for (const Row& row : rows) {
        if (!tiff && (QByteArray(row.file).startsWith("tiff") || QByteArray(row.file).endsWith(".tif")))
            continue;
        QTest::addRow("%s stretched", row.file) << QString(row.file) << true << row.outcome << QString(row.reason) << row.peakMiB;
        QTest::addRow("%s own size", row.file) << QString(row.file) << false << row.outcome << QString(row.reason) << row.peakMiB;
    }
}

void HostilePicturesTest::eachFile()
{
    QFETCH(QString, file);
    QFETCH(bool, stretched);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);
    QFETCH(qint64, peakMiB);
    fr::Form form(kLayout);
    fr::Image& image = form.image(stretched ? "Image1" : "Image2");
    image.setPicture(fr::LoadPicture(asWritten("good.jpg")));
    QVERIFY(fr::test::waitForPictures());
    fr::test::resetPeakResident();
    const long before = fr::test::residentKib();
    QElapsedTimer clock;
    clock.start();
    std::string warnings;
    {
        fr::test::StderrCapture err;
        image.setPicture(fr::LoadPicture(asWritten(file)));
        QVERIFY(fr::test::waitForPictures());
        warnings = err.text();
    }
    QVERIFY2(clock.elapsed() < 5000, "a hostile picture must not hang the program");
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
    QList<QRgb> png(256, 0xFF000000);
    png[0] = 0xFFFF0000;
    png[1] = 0xFF0000FF;
    QTest::newRow("PNG index past its PLTE") << "png_index_past_palette.png" << pixelsOf({16, 16}, png);
    QTest::newRow("BMP index past its palette") << "bmp8_1x1_1colour_index255.bmp" << pixelsOf({1, 1}, {0xFF000000});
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

// With little address space left, no thread can start: nothing may wait for one, a picture
// that fits still shows, and one that does not fails like any unreadable picture. Run in a
// process of its own, started again with the cap.
void HostilePicturesTest::cappedAddressSpace()
{
    if (fr::test::underSanitizer())
        QSKIP("the sanitizers' shadow memory cannot live under a capped address space");
    const QStringList photos = {"photo1.jpg", "photo2.jpg", "photo3.jpg", "large.jpg"};
    if (qEnvironmentVariableIsSet("FR_CAPPED_CHILD")) {
        QDir::setCurrent(qEnvironmentVariable("FR_CAPPED_CHILD"));
        std::ifstream status("/proc/self/status");
        long vmKib = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                vmKib = std::atol(line.c_str() + 7);
        const rlim_t cap = rlim_t(vmKib) * 1024 + rlim_t(128 * kMiB);
        const rlimit limit{cap, cap};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
        const fr::Layout album = {
            {"Form1", fr::Kind::Form, "Form1", 0, 0, 9000, 4500, {}, {}, -1},
            {"Image1", fr::Kind::Image, "", 0, 0, 2415, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
            {"Image2", fr::Kind::Image, "", 2500, 0, 2535, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
            {"Image3", fr::Kind::Image, "", 5100, 0, 2415, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
            {"Plain", fr::Kind::Image, "", 7600, 0, 1000, 1000, {}, {}, -1},
        };
        fr::Form form(album);
        form.show();
        for (int i = 0; i < 3; ++i)
            form.image(QStringLiteral("Image%1").arg(i + 1).toStdString()).setPicture(fr::LoadPicture(asWritten(photos[i])));
        QVERIFY(fr::test::waitForPictures(60000));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!form.image(QStringLiteral("Image%1").arg(i + 1).toStdString()).picture().isNone());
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
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FR_CAPPED_CHILD", m_dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"cappedAddressSpace"});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    QVERIFY2(ended, "the program waited for good under a capped address space");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardOutput().constData());
}

FR_TEST_MAIN(HostilePicturesTest)
#include "hostile_pictures_test.moc"
