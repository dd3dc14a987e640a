// Pictures as the runtime loads and shows them: decoded at the frame's size through the JPEG
// decoder's scaling, turned upright by the orientation tag, found by case-insensitive path
// parts, and refused with one plain warning line when unreadable, their place showing the
// broken-picture sign and the reason.

#include <QAccessible>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QToolTip>
#include <QTransform>
#include <QtEndian>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

#include <formruntime/form.h>
#include <formruntime/picture.h>
#include <bmpfiles.h>
#include <colorprofiles.h>
#include <coveringdecode.h>
#include <decodedpictures.h>
#include <eighthcheck.h>
#include <frtest.h>
#include <jpegfiles.h>
#include <pngfiles.h>

#include "controls/imagewidget.h"
#include "drawing/colors.h"
#include "pictures/decodepool.h"
#include "pictures/jpegcodec.h"
#include "pictures/picturedata.h"
#include "pictures/picturefile.h"
#include "pictures/pixels.h"

using namespace fr;

namespace {

// Each two of these differ by 180 or more in some channel, so the tolerance of 40 used on decoded
// pixels lets lossy coding through but never takes one quadrant for another.
const QColor kRed(220, 30, 30), kGreen(30, 200, 40), kBlue(30, 40, 220), kYellow(240, 220, 30);

// Quadrants red | green over blue | yellow, so every turn and mirror shows at the corners.
QImage quadrants(QSize size)
{
    // The new image holds undefined pixels; the loops below set every one of them.
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, y < h ? (x < w ? kRed : kGreen) : (x < w ? kBlue : kYellow));
    return image;
}

QByteArray jpegBytes(const QImage& image) { return test::encoded(image, "JPEG", 95); }

using fr::test::encoded;

// Missing parent folders are made first, and the file is closed when f goes out of scope, so a
// caller can load it at once. A failed check in here returns from this helper alone: the test is
// marked failed but runs on to its own next check.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Frame stretches its picture and Plain does not. Tests loop over both because a stretched control
// needs only enough pixels for its area, while the other needs the picture at its own size.
const Layout kLayout = {
    {"Form1", Kind::Form, "Form1", 0, 0, 6000, 4000, {}, {}, -1},
    {"Frame", Kind::Image, "", 150, 150, 2415, 2895, {}, {.borderStyle = BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Plain", Kind::Image, "", 3000, 150, 1500, 1500, {}, {}, -1},
};

// The cast is unchecked, so the control passed must be one whose widget really is an ImageWidget.
ImageWidget* widget(const Image& image) { return static_cast<ImageWidget*>(test::widgetOf(image)); }

// The file with the first two restart markers of its scan'th scan swapped.
QByteArray withRestartsSwapped(QByteArray jpeg, int scan)
{
    qsizetype at = -1;
    for (int i = 0; i <= scan; ++i)
        at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at + 1);
    const qsizetype first = jpeg.indexOf(QByteArray("\xFF\xD0", 2), at), second = jpeg.indexOf(QByteArray("\xFF\xD1", 2), first);
    std::swap(jpeg[first + 1], jpeg[second + 1]);
    return jpeg;
}

// Where a scan's entropy-coded data ends: at the first marker that is not a restart marker.
qsizetype scanEnd(const QByteArray& jpeg, qsizetype sos)
{
    qsizetype end = sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
    while (!(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 && (uchar(jpeg[end + 1]) & 0xF8) != 0xD0))
        ++end;
    return end;
}

// The file without the scans that drop picks by their first component's id and their first term.
QByteArray withoutScans(QByteArray jpeg, const std::function<bool(int id, int ss)>& drop)
{
    for (qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDA", 2)); at >= 0; at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at)) {
        const int n = uchar(jpeg[at + 4]);
        if (drop(uchar(jpeg[at + 5]), uchar(jpeg[at + 5 + 2 * n])))
            jpeg.remove(at, scanEnd(jpeg, at) - at);
        else
            at += 2;
    }
    return jpeg;
}

// A progression that sends the DC terms in one scan and then each AC term of each component
// in a scan of its own: 190 scans, as heavy as a lawful file gets short of the scan cap.
std::vector<test::JpegOptions::Scan> termByTerm()
{
    std::vector<test::JpegOptions::Scan> script{{.components = {0, 1, 2}}};
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k)
            script.push_back({.components = {c}, .ss = k, .se = k});
    return script;
}

// The place of the file's scan'th scan header (0 the first).
qsizetype scanAt(const QByteArray& jpeg, int scan)
{
    qsizetype at = -1;
    for (int i = 0; i <= scan && (i == 0 || at >= 0); ++i)
        at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at + 1);
    return at;
}

// The file with the components its scan'th scan names at places a and b swapped, tables and all.
QByteArray withScanComponentsSwapped(QByteArray jpeg, int scan, int a, int b)
{
    const qsizetype at = scanAt(jpeg, scan) + 5;
    for (int i = 0; i < 2; ++i)
        std::swap(jpeg[at + 2 * a + i], jpeg[at + 2 * b + i]);
    return jpeg;
}

// The file with its scan'th scan's entropy-coded data cut to half, the markers after it kept.
QByteArray withScanCut(QByteArray jpeg, int scan)
{
    const qsizetype at = scanAt(jpeg, scan), data = at + 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    const qsizetype end = scanEnd(jpeg, at), half = data + (end - data) / 2;
    return jpeg.remove(half, end - half);
}

// The file with a segment (marker and body) put before its scan'th scan, taken from where it
// was when moved.
QByteArray withSegmentBeforeScan(QByteArray jpeg, const QByteArray& segment, int scan, bool moved)
{
    if (moved)
        jpeg.remove(jpeg.indexOf(segment), segment.size());
    return jpeg.insert(scanAt(jpeg, scan), segment);
}

// An Adobe segment with its transform: 0 for RGB or CMYK, 1 YCbCr, 2 YCCK.
QByteArray adobeSegment(int transform)
{
    return QByteArray("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00", 15) + char(transform);
}

// The largest difference of a color channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// Smooth colors to the edges of sRGB, as a photograph's, with the dark blue corner of a sky.
QImage colorful(QSize size, bool translucent = false)
{
    QImage image(size, translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int r = x * 255 / size.width(), g = y * 255 / size.height(), b = 128 + (x + y) % 128;
            image.setPixel(x, y, qRgba(r, g, b, translucent ? 128 + (x * y) % 128 : 255));
        }
    image.setPixel(0, 0, qRgb(0, 0, 128));
    return image;
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, not just once for each function. Rows reuse names such as
    // pic.jpg, once even for a folder, and would trip over each other's files in a shared place.
    void init()
    {
        m_dir.reset(); // the last test's folder goes, and the working folder with it, first
        m_dir = std::make_unique<test::ScratchFolder>();
        QVERIFY(m_dir->isValid());
    }

    void decodeSizeFollowsTheFrame_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("decoded");
        // 1600 x 1200 scales by M/8: the smallest M whose result covers the target.
        QTest::newRow("frame of the album") << QSize(159, 191) << QSize(400, 300);
        QTest::newRow("an eighth suffices") << QSize(200, 150) << QSize(200, 150);
        QTest::newRow("one pixel over an eighth") << QSize(201, 150) << QSize(400, 300);
        QTest::newRow("full size") << QSize(1600, 1200) << QSize(1600, 1200);
        QTest::newRow("larger than the picture") << QSize(3000, 100) << QSize(1600, 1200);
    }
    void decodeSizeFollowsTheFrame()
    {
        QFETCH(QSize, target);
        QFETCH(QSize, decoded);
        writeFile("big.jpg", jpegBytes(quadrants(QSize(1600, 1200))));
        const Result<PictureData> data = PictureData::read("big.jpg", "big.jpg");
        QVERIFY2(data, qPrintable(data.why()));
        const DecodeResult image = test::decodeCovering(*data, target);
        QVERIFY2(image, qPrintable(image.why()));
        QCOMPARE(image->size(), decoded);
    }

    void stretchedImageHoldsOnlyItsFrame()
    {
        writeFile("big.jpg", jpegBytes(quadrants(QSize(1600, 1200))));
        Form form(kLayout);
        form.show();
        Image& frame = form.image("Frame");
        frame.setPicture(LoadPicture("big.jpg"));
        QVERIFY(test::waitForPictures());
        // The picture reports its stored size, although the pixels held for the frame are far
        // fewer.
        QCOMPARE(frame.picture().width(), 1600);
        QCOMPARE(frame.picture().height(), 1200);
        const QImage& shown = widget(frame)->shown();
        // The widget's area is in logical pixels and the image in device pixels, hence the ratio.
        QCOMPARE(shown.size(), widget(frame)->pictureArea() * widget(frame)->devicePixelRatioF());
        // A loose bound on one channel is enough here: (5, 5) lies in the red quadrant, and coding
        // and scaling both shift the colour a little.
        QCOMPARE(QColor(shown.pixel(5, 5)).red() > 180, true);
        // What the image keeps is enough to show the same picture again elsewhere.
        Image& plain = form.image("Plain");
        // Plain does not stretch, so it needs all 1600 x 1200 pixels, more than Frame shows. They
        // have to come from what the picture itself keeps. No wait follows, so the full image must
        // be in place when setPicture returns.
        plain.setPicture(frame.picture());
        QCOMPARE(widget(plain)->shown().size(), QSize(1600, 1200));
        QCOMPARE(plain.picture().path(), frame.picture().path());
    }

    // A reduction by a factor that does not divide the picture's size ends in a last column and
    // row that hold less than a whole pixel of it, and weigh only what they hold: a picture one
    // pixel wider and taller than eight times the frame, its last column red and its last row
    // blue, shows them as an eighth of the frame's last pixels, as the whole picture scaled
    // into the frame does, not as all of them.
    void reductionsLastBlockWeighsWhatItHolds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("tolerance"); // of each channel against the whole picture scaled
        QImage edged(QSize(159, 191) * 8 + QSize(1, 1), QImage::Format_RGB32);
        edged.fill(Qt::white);
        for (int y = 0; y < edged.height(); ++y)
            edged.setPixel(edged.width() - 1, y, qRgb(255, 0, 0));
        for (int x = 0; x < edged.width(); ++x)
            edged.setPixel(x, edged.height() - 1, qRgb(0, 0, 255));
        QTest::newRow("BMP reduced by 8") << test::bmpFile(edged) << 1;
        QTest::newRow("PNG reduced by 8") << encoded(edged, "PNG") << 1;
        // JPEG's own error at a sharp edge, and its color at half resolution, come on top.
        const QByteArray jpeg = encoded(edged, "JPEG", 100);
        QTest::newRow("JPEG at an eighth") << jpeg << 24;
        QTest::newRow("progressive JPEG at an eighth") << test::progressiveCopy(jpeg) << 24;
        // Stored on its side and turned upright by its tag: the partial column is a row there.
        const QByteArray sideways = encoded(edged.transformed(QTransform().rotate(90)), "JPEG", 100);
        QTest::newRow("JPEG turned upright") << test::withOrientation(sideways, 6, false) << 24;
    }
    void reductionsLastBlockWeighsWhatItHolds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, tolerance);
        writeFile("edged", bytes);
        Form form(kLayout);
        form.show();
        Image& frame = form.image("Frame");
        frame.setPicture(LoadPicture("edged"));
        QVERIFY(test::waitForPictures());
        const QImage shown = test::shownImage(frame);
        QCOMPARE(shown.size(), QSize(159, 191));
        Image& plain = form.image("Plain");
        plain.setPicture(frame.picture());
        QVERIFY(test::waitForPictures());
        const QImage whole = pixels::scaled(test::shownImage(plain), shown.size());
        QVERIFY2(largestDifference(shown, whole) <= tolerance, qPrintable(QString::number(largestDifference(shown, whole))));
        // The last pixels take an eighth of the edge's color, not all of it.
        QVERIFY(qGreen(shown.pixel(158, 10)) > 200);
        QVERIFY(qGreen(shown.pixel(10, 190)) > 200);
    }

    void orientationTagShowsUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("littleEndian");
        QTest::addColumn<QList<QColor>>("corners"); // top-left, top-right, bottom-left, bottom-right
        QTest::newRow("1 as stored") << 1 << false << QList<QColor>{kRed, kGreen, kBlue, kYellow};
        QTest::newRow("2 mirrored") << 2 << true << QList<QColor>{kGreen, kRed, kYellow, kBlue};
        QTest::newRow("3 turned half") << 3 << false << QList<QColor>{kYellow, kBlue, kGreen, kRed};
        QTest::newRow("4 flipped") << 4 << true << QList<QColor>{kBlue, kYellow, kRed, kGreen};
        QTest::newRow("5 transposed") << 5 << false << QList<QColor>{kRed, kBlue, kGreen, kYellow};
        QTest::newRow("6 turned right") << 6 << true << QList<QColor>{kBlue, kRed, kYellow, kGreen};
        QTest::newRow("7 transversed") << 7 << false << QList<QColor>{kYellow, kGreen, kBlue, kRed};
        QTest::newRow("8 turned left") << 8 << true << QList<QColor>{kGreen, kYellow, kRed, kBlue};
    }
    void orientationTagShowsUpright()
    {
        QFETCH(int, orientation);
        QFETCH(bool, littleEndian);
        QFETCH(QList<QColor>, corners);
        writeFile("turned.jpg", test::withOrientation(jpegBytes(quadrants(QSize(800, 400))), orientation, !littleEndian));
        const Picture picture = LoadPicture("turned.jpg");
        const bool sideways = orientation >= 5;
        QCOMPARE(QSize(picture.width(), picture.height()), sideways ? QSize(400, 800) : QSize(800, 400));

        // The decode size is asked of the stored picture: an eighth of 800 x 400 is 100 x 50,
        // so an upright 50 x 100 comes straight from the decoder when the tag turns it.
        const QSize upright = sideways ? QSize(50, 100) : QSize(100, 50);
        const DecodeResult decoded = test::decodeCovering(*test::pictureDataOf(picture), upright);
        QVERIFY2(decoded, qPrintable(decoded.why()));
        const QImage& image = *decoded;
        QCOMPARE(image.size(), upright);
        const int r = image.width() - 5, b = image.height() - 5;
        const QList<QPoint> at = {{4, 4}, {r, 4}, {4, b}, {r, b}};
        for (int i = 0; i < 4; ++i) {
            const QColor got = image.pixelColor(at[i]);
            QVERIFY2(qAbs(got.red() - corners[i].red()) < 40 && qAbs(got.green() - corners[i].green()) < 40
                         && qAbs(got.blue() - corners[i].blue()) < 40,
                     qPrintable(QStringLiteral("corner %1 is %2").arg(i).arg(got.name())));
        }
    }

    void pathPartsMatchAnyLetterCase_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found"); // relative to the working folder; empty for none
        QTest::newRow("exact, backslashes") << "фото\\Тигры\\1.jpg" << "фото/Тигры/1.jpg";
        QTest::newRow("exact, slashes") << "фото/Тигры/1.jpg" << "фото/Тигры/1.jpg";
        QTest::newRow("folder in other case") << "ФОТО\\тигры\\1.jpg" << "фото/Тигры/1.jpg";
        QTest::newRow("file in other case") << "фото\\Тигры\\1.JPG" << "фото/Тигры/1.jpg";
        // Two folders differ only in the case of their first letter. A search that took the first
        // match regardless of case could land in the wrong one, so the exact spelling has to be
        // preferred.
        QTest::newRow("exact wins over a near twin") << "фото\\Собаки\\2.jpg" << "фото/Собаки/2.jpg";
        QTest::newRow("the twin by its own name") << "фото\\собаки\\2.jpg" << "фото/собаки/2.jpg";
        // Empty parts and single dots drop out: the path asked has a doubled backslash and a dot
        // part, yet names the same file as the first row.
        QTest::newRow("doubled and dot parts") << "фото\\\\.\\Тигры\\1.jpg" << "фото/Тигры/1.jpg";
        QTest::newRow("no such file") << "фото\\Тигры\\4.jpg" << "";
        QTest::newRow("no such folder") << "фото\\Львы\\1.jpg" << "";
    }
    void pathPartsMatchAnyLetterCase()
    {
        QFETCH(QString, asked);
        QFETCH(QString, found);
        const QByteArray bytes = jpegBytes(quadrants(QSize(16, 16)));
        writeFile("фото/Тигры/1.jpg", bytes);
        // This and the next line make two separate folders only on a file system that tells letter
        // case apart; the twin rows depend on it.
        writeFile("фото/Собаки/2.jpg", bytes);
        writeFile("фото/собаки/2.jpg", bytes);
        // Capturing starts before the load, because a missing file is reported by LoadPicture
        // itself and the text is read straight after it.
        test::StderrCapture err;
        const Picture picture = LoadPicture(asked.toStdString());
        if (found.isEmpty()) {
            QVERIFY(picture.isNone());
            // The warning must repeat the path as it was asked for, backslashes and letter case
            // included.
            QVERIFY(QString::fromStdString(err.text()).contains(asked));
        } else {
            QVERIFY2(!picture.isNone(), err.text().c_str());
            // The path kept is the scratch folder's followed by the spelling on disk, not the one
            // asked for.
            QCOMPARE(QString::fromStdString(picture.path()), QDir(m_dir->path()).filePath(found));
        }
    }

    // A picture that cannot be shown, whether LoadPicture finds it out or the decode does: one
    // warning line, and in its place the broken-picture sign with the line's words as the
    // tooltip and the accessible description, in the place's size before the picture came.
    void unreadablePictureWarnsOnceAndSaysSo_data()
    {
        const QByteArray jpeg = jpegBytes(quadrants(QSize(640, 480)));
        const QByteArray bmp = encoded(quadrants(QSize(64, 48)), "BMP");
        QTest::addColumn<QString>("make"); // what stands under the name: a file of bytes, a folder, a pipe or nothing
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "nothing" << QByteArray() << "pic.jpg";
        QTest::newRow("folder") << "folder" << QByteArray() << "pic.jpg";
        QTest::newRow("named pipe") << "pipe" << QByteArray() << "pic.jpg";
        QTest::newRow("empty file") << "file" << QByteArray("") << "pic.jpg";
        QTest::newRow("text under a picture's name") << "file" << QByteArray("no picture at all\n") << "pic.bmp";
        QTest::newRow("JPEG cut in its data") << "file" << jpeg.left(jpeg.size() / 2) << "pic.jpg";
        QTest::newRow("JPEG cut in its header") << "file" << jpeg.left(120) << "pic.jpg";
        QTest::newRow("JPEG claiming 65000 x 65000") << "file" << test::withClaimedSize(jpeg, 65000, 65000) << "pic.jpg";
        QTest::newRow("JPEG claiming 20000 x 20000") << "file" << test::withClaimedSize(jpeg, 20000, 20000) << "pic.jpg";
        QTest::newRow("BMP cut in its rows") << "file" << bmp.left(bmp.size() - 200) << "pic.bmp";
        // Large enough that the frame shows an eighth, which reads the scans apart.
        const QByteArray progressive = test::jpegFile({.width = 1280, .height = 1536, .progressive = true, .restartRows = 4});
        QTest::newRow("progressive JPEG cut in its data") << "file" << progressive.left(progressive.size() * 2 / 3) << "pic.jpg";
        QTest::newRow("progressive JPEG, DC scan's restart markers out of order") << "file" << withRestartsSwapped(progressive, 0) << "pic.jpg";
        QTest::newRow("progressive JPEG, AC scan's restart markers out of order") << "file" << withRestartsSwapped(progressive, 1) << "pic.jpg";
        // So costly that at its own size it is decoded beside the window, its place taking the
        // size it claims until the decode fails.
        const QByteArray large = test::jpegFile({.width = 3000, .height = 3000, .progressive = true});
        QTest::newRow("large progressive JPEG cut in its data") << "file" << large.left(large.size() * 2 / 3) << "pic.jpg";
    }
    void unreadablePictureWarnsOnceAndSaysSo()
    {
        QFETCH(QString, make);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        if (make == "folder")
            QVERIFY(QDir().mkdir(name));
        else if (make == "pipe")
            QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0644), 0);
        else if (make == "file")
            writeFile(name, bytes);
        Form form(kLayout);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(test::windowOf(form)));
        for (const char* control : {"Frame", "Plain"}) {
            Image& image = form.image(control);
            QWidget* place = test::widgetOf(image);
            QAccessibleInterface* said = QAccessible::queryAccessibleInterface(place);
            QVERIFY(said);
            // A picture shown before: the unreadable one replaces it.
            writeFile("good.jpg", jpegBytes(quadrants(QSize(32, 32))));
            image.setPicture(LoadPicture("good.jpg"));
            QVERIFY(test::waitForPictures());
            QVERIFY(!image.picture().isNone());
            QFile::remove("good.jpg");
            const QSize before = place->size();
            const QString nameBefore = said->text(QAccessible::Name);
            image.setPicture(Picture());
            const QImage empty = place->grab().toImage();

            QString text;
            {
                test::StderrCapture err; // at the descriptor: Qt's or libjpeg's own lines count too
                image.setPicture(LoadPicture(name.toStdString()));
                QVERIFY(test::waitForPictures());
                text = QString::fromStdString(err.text());
            }
            QVERIFY2(image.picture().isNone(), control);
            QVERIFY(widget(image)->shown().isNull());
            const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
            QVERIFY2(lines.size() == 1, qPrintable(QStringLiteral("%1: %2").arg(control, text)));
            QVERIFY2(lines[0].startsWith("warning: cannot load picture \"" + name + "\": "), qPrintable(lines[0]));
            const QString words = lines[0].mid(QString("warning: ").size());

            QCOMPARE(place->size(), before);
            // The sign: in the text color of what the place stands on, small and in the middle.
            const QImage sign = place->grab().toImage();
            QCOMPARE(sign.size(), empty.size());
            const QColor ink = place->palette().color(QPalette::WindowText);
            QRect inked;
            int solid = 0;
            for (int y = 0; y < sign.height(); ++y) {
                for (int x = 0; x < sign.width(); ++x) {
                    if (sign.pixel(x, y) == empty.pixel(x, y))
                        continue;
                    inked |= QRect(x, y, 1, 1);
                    if (QColor(sign.pixel(x, y)) == ink && contrastRatio(ink, QColor(empty.pixel(x, y))) >= 4.5)
                        ++solid;
                }
            }
            QVERIFY2(solid > 60, qPrintable(QString::number(solid)));
            QVERIFY2(inked.width() <= 22 && inked.height() <= 17, qPrintable(QStringLiteral("%1 x %2").arg(inked.width()).arg(inked.height())));
            QVERIFY2(qAbs(inked.center().x() - sign.rect().center().x()) <= 2 && qAbs(inked.center().y() - sign.rect().center().y()) <= 2,
                     control);

            // The reason, as the tooltip shows it and a screen reader reads it; the place keeps its name.
            QHelpEvent hover(QEvent::ToolTip, place->rect().center(), place->mapToGlobal(place->rect().center()));
            QApplication::sendEvent(place, &hover);
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), words);
            QToolTip::hideText();
            QCOMPARE(said->text(QAccessible::Description), words);
            QCOMPARE(said->text(QAccessible::Name), nameBefore);

            // Shown again, or copied to another place, it says the same and warns no more.
            {
                test::StderrCapture err;
                image.setPicture(image.picture());
                QCOMPARE(err.text(), std::string());
            }
            QCOMPARE(place->grab().toImage(), sign);
            // A picture in its place again takes the sign and the reason away.
            image.setPicture(Picture());
            QCOMPARE(place->grab().toImage(), empty);
            QCOMPARE(said->text(QAccessible::Description), QString());
            QCOMPARE(place->toolTip(), QString());
        }
    }

    void otherFormatsShowUnderAnyName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("topLeft");
        const QImage image = quadrants(QSize(32, 24));
        QTest::newRow("PNG named .jpg") << encoded(image, "PNG") << "pic.jpg" << kRed;
        QTest::newRow("PNG named .bmp") << encoded(image, "PNG") << "pic.bmp" << kRed;
        QTest::newRow("PPM named .jpg") << encoded(image, "PPM") << "pic.jpg" << kRed;
        // The first frame of an animation: red, not the blue that follows.
        QTest::newRow("GIF named .bmp") << test::twoFrameGif() << "pic.bmp" << QColor(255, 0, 0);
        for (const char* format : {"TIFF", "WEBP"}) {
            // These two formats depend on the image plugins installed, so their rows appear only
            // where Qt can write them. Qt lists format names in lower case.
            if (QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower()))
                QTest::addRow("%s named .jpg", format) << encoded(image, format) << "pic.jpg" << kRed;
        }
    }
    void otherFormatsShowUnderAnyName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QColor, topLeft);
        writeFile(name, bytes);
        Form form(kLayout);
        form.show();
        test::StderrCapture err;
        for (const char* control : {"Frame", "Plain"}) {
            Image& image = form.image(control);
            image.setPicture(LoadPicture(name.toStdString()));
            QVERIFY(test::waitForPictures());
            QVERIFY2(!image.picture().isNone(), err.text().c_str());
            const QImage& shown = widget(image)->shown();
            QVERIFY(!shown.isNull());
            const QColor got = shown.pixelColor(0, 0);
            QVERIFY2(qAbs(got.red() - topLeft.red()) < 40 && qAbs(got.green() - topLeft.green()) < 40
                         && qAbs(got.blue() - topLeft.blue()) < 40,
                     qPrintable(got.name()));
        }
        // Showing is not enough: a warning from either control fails the row.
        QCOMPARE(err.text(), std::string());
    }

    // Encoders write a handful of scans; a file that repeats one hundreds of times only burns
    // time, and past the cap it is refused.
    // Scans that each send terms of their own show, up to the most any encoder writes; a scan
    // that sends again what one before it sent refuses the file, since each costs a pass over
    // the whole picture.
    void scanCount_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QString>("refused"); // a part of the reason; empty when it shows
        QByteArray written;
        {
            QBuffer buffer(&written);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(quadrants(QSize(64, 48))));
        }
        const qsizetype lastScan = written.lastIndexOf(QByteArray("\xFF\xDA", 2));
        const QByteArray scan = written.mid(lastScan, written.size() - 2 - lastScan);
        QTest::newRow("as written") << written << QString();
        QTest::newRow("its last scan once more") << written.left(written.size() - 2) + scan + written.right(2) << "sends again";
        QTest::newRow("400 scans") << test::jpegOfScans(64, 48, 400) << QString();
        QTest::newRow("600 scans") << test::jpegOfScans(64, 48, 600) << "scans";
    }
    void scanCount()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(QString, refused);
        writeFile("scans.jpg", jpeg);
        Form form(kLayout);
        test::StderrCapture err;
        Image& image = form.image("Frame");
        image.setPicture(LoadPicture("scans.jpg"));
        QVERIFY(test::waitForPictures());
        QCOMPARE(image.picture().isNone(), !refused.isEmpty());
        if (!refused.isEmpty())
            QVERIFY2(QString::fromStdString(err.text()).contains(refused), err.text().c_str());
    }

    // A picture's embedded color profile converts it to sRGB as eog shows it (lcms2, the
    // perceptual intent, onto an sRGB screen), in every format that carries one, at an eighth
    // as at own size; a profile eog does not apply (grey), or one not whole, leaves the picture
    // as it is without one.
    void colorProfileAsEogShows_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("plain");   // the file's pixels as they are
        QTest::addColumn<bool>("applied");   // the profile
        QTest::addColumn<QSize>("frame");    // invalid: at its own size; else decoded to cover it
        const QImage photo = colorful(QSize(96, 64));
        const QByteArray wide = test::wideGamutProfile();
        const QByteArray jpeg = jpegBytes(photo);
        const QImage decoded = test::libjpegDecode(jpeg, 8);
        QTest::newRow("JPEG, the profile in pieces") << test::withJpegProfile(jpeg, wide, 200) << decoded << true << QSize();
        const QByteArray progressive = test::progressiveCopy(jpegBytes(colorful(QSize(800, 640))));
        QTest::newRow("progressive JPEG, at an eighth")
            << test::withJpegProfile(progressive, wide) << test::libjpegDecode(progressive, 1) << true << QSize(100, 80);
        QTest::newRow("PNG") << test::withPngProfile(encoded(photo, "PNG"), wide) << photo << true << QSize();
        const QImage translucent = colorful(QSize(96, 64), true);
        QTest::newRow("PNG with alpha") << test::withPngProfile(encoded(translucent, "PNG"), wide) << translucent << true << QSize();
        if (QImageWriter::supportedImageFormats().contains("tiff")) {
            QImage tagged = photo;
            tagged.setColorSpace(QColorSpace::fromIccProfile(wide));
            QTest::newRow("TIFF, through Qt's reader") << encoded(tagged, "TIFF") << photo << true << QSize();
        }
        QTest::newRow("JPEG, a grey profile") << test::withJpegProfile(jpeg, test::greyProfile()) << decoded << false << QSize();
        QByteArray pieceMissing = test::withJpegProfile(jpeg, wide, 200);
        const qsizetype second = pieceMissing.indexOf(QByteArray("\xFF\xE2", 2), 4);
        pieceMissing.remove(second, 2 + ((uchar(pieceMissing[second + 2]) << 8) | uchar(pieceMissing[second + 3])));
        QTest::newRow("JPEG, a piece of its profile missing") << pieceMissing << decoded << false << QSize();
    }
    void colorProfileAsEogShows()
    {
        QFETCH(QByteArray, file);
        QFETCH(QImage, plain);
        QFETCH(bool, applied);
        QFETCH(QSize, frame);
        writeFile("profiled", file);
        const Result<PictureData> data = PictureData::read("profiled", "profiled");
        QVERIFY2(data, qPrintable(data.why()));
        const DecodeResult image = frame.isValid() ? test::decodeCovering(*data, frame) : data->decodeFull();
        QVERIFY2(image, qPrintable(image.why()));
        QCOMPARE(image->size(), plain.size());
        const QImage shows = applied ? test::asEogShows(plain, test::wideGamutProfile()) : plain;
        // As the screen shows them, premultiplied by their alpha.
        const QImage shown = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int off = largestDifference(shown, shows.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QVERIFY2(off <= 2, qPrintable(QStringLiteral("off by up to %1 a channel").arg(off)));
        if (applied) // and it changed what shows
            QVERIFY(largestDifference(shown, plain.convertToFormat(QImage::Format_ARGB32_Premultiplied)) > 16);
    }

    // Work that no decoder counts (a library's, between two of its calls) is measured: once the
    // meter's thread has taken more time than the meter allows, at kNsPerUnit a unit, it stops
    // the decode, the UI thread's share as the whole budget.
    void meterMeasuresTime_data()
    {
        QTest::addColumn<qint64>("allowed");
        QTest::addColumn<DecodeStop>("stop");
        QTest::newRow("a small allowance") << qint64(2000) << DecodeStop::NotHere;
        QTest::newRow("the UI thread's share") << kInlineWork << DecodeStop::NotHere;
    }
    void meterMeasuresTime()
    {
        QFETCH(qint64, allowed);
        QFETCH(DecodeStop, stop);
        WorkMeter meter(nullptr, allowed);
        QVERIFY(meter.goOn());
        QElapsedTimer clock;
        clock.start();
        volatile quint64 spin = 0;
        while (meter.measured() <= allowed && clock.elapsed() < 10000)
            spin = spin + 1;
        QVERIFY2(meter.measured() > allowed, "the meter saw no time pass");
        QCOMPARE(meter.spent(), qint64(0));
        QVERIFY(!meter.goOn());
        QCOMPARE(meter.stop(), stop);
        QVERIFY(!meter.spend(1));
        QVERIFY(meter.taken() > allowed);
    }

    // A camera's photograph, progressive with its color at half resolution, fits the decode
    // budget at its own size, though libjpeg then holds every coefficient of the picture. Shown
    // stretched into a frame, at an eighth, it takes far less than those coefficients.
    void progressivePhotographWithinBudget_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("12 MP") << QSize(4000, 3000);
        QTest::newRow("48 MP") << QSize(8000, 6000);
    }
    void progressivePhotographWithinBudget()
    {
        QFETCH(QSize, size);
        {
            QImage photo(size, QImage::Format_RGB32);
            photo.fill(kGreen);
            QImageWriter writer("photo.jpg", "jpeg");
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(photo));
        }
        Form form(kLayout);
        test::StderrCapture err;
        for (const char* control : {"Frame", "Plain"}) {
            Image& image = form.image(control);
            test::resetPeakResident();
            const long before = test::residentKib();
            image.setPicture(LoadPicture("photo.jpg"));
            QVERIFY(test::waitForPictures(60000));
            const long grown = test::peakResidentKib() - before;
            QVERIFY2(!image.picture().isNone(), err.text().c_str());
            // 64 two-byte terms a block, and a block of each color to four of brightness.
            const long coefficientsKib = long(qint64(size.width()) * size.height() / 64 * 3 / 2 * 128 / 1024);
            if (!test::underSanitizer() && std::string_view(control) == "Frame")
                QVERIFY2(grown < coefficientsKib / 4, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grown)));
        }
    }

    // A progressive picture shown at an eighth is read for just the terms that decode uses and
    // comes out as libjpeg's decode of the whole file at that scale, pixel for pixel: the same
    // coefficients through the same library. Larger scales, arithmetic coding and AC terms never
    // sent to their last bit (which libjpeg then guesses at from the DC terms) go the whole way.
    void progressiveAtAnEighth_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("eighths");
        QTest::addColumn<bool>("forAnEighth"); // read for the eighth's terms alone
        using O = test::JpegOptions;
        using C = O::Colors;
        using P = O::Progression;
        const struct {
            const char* name;
            O options;
        } kinds[] = {
            {"grey", {.colors = C::Grey}},
            {"4:2:0", {}},
            {"4:2:2", {.sampling = O::Sampling::S422}},
            {"4:4:4", {.sampling = O::Sampling::S444}},
            {"CMYK", {.colors = C::Cmyk}},
            {"YCCK", {.colors = C::Ycck}},
        };
        const struct {
            const char* name;
            P progression;
        } progressions[] = {{"DC refined", P::Libjpeg}, {"DC whole", P::DcWhole}, {"DC a component at a time", P::DcPerComponent}};
        for (const auto& kind : kinds) {
            for (const auto& progression : progressions) {
                for (int restartRows : {0, 1}) {
                    O o = kind.options;
                    // Not a whole number of blocks or MCUs, so the blocks past the edge are met too.
                    o.width = 250;
                    o.height = 190;
                    o.progressive = true;
                    o.progression = progression.progression;
                    o.restartRows = restartRows;
                    QTest::addRow("%s, %s%s", kind.name, progression.name, restartRows ? ", restart markers" : "")
                        << test::jpegFile(o) << 1 << true;
                }
            }
        }
        QTest::newRow("whole MCUs") << test::jpegFile({.width = 256, .height = 192, .progressive = true}) << 1 << true;
        // Scans that are not read, one for each AC term of each component.
        QTest::newRow("every AC term a scan of its own")
            << test::jpegFile({.width = 250, .height = 190, .progressive = true, .script = termByTerm(), .restartRows = 1}) << 1 << true;
        // Scans missing: libjpeg then guesses nothing, and a component never scanned is grey.
        const auto noDc = [](int, int ss) { return ss == 0; };
        QTest::newRow("grey, no DC scan")
            << withoutScans(test::jpegFile({.width = 250, .height = 190, .colors = C::Grey, .progressive = true}), noDc) << 1 << true;
        QTest::newRow("4:2:0, no DC scan") << withoutScans(test::jpegFile({.width = 250, .height = 190, .progressive = true}), noDc) << 1 << true;
        QTest::newRow("4:4:4, a component never scanned")
            << withoutScans(test::jpegFile({.width = 250, .height = 190, .sampling = O::Sampling::S444, .progressive = true,
                                            .progression = P::DcPerComponent}),
                            [](int id, int) { return id == 3; })
            << 1 << true;
        QTest::newRow("a quarter") << test::jpegFile({.width = 250, .height = 190, .progressive = true}) << 2 << false;
        QTest::newRow("own size") << test::jpegFile({.width = 250, .height = 190, .progressive = true}) << 8 << false;
        QTest::newRow("arithmetic-coded")
            << test::jpegFile({.width = 250, .height = 190, .progressive = true, .arithmetic = true}) << 1 << false;
        QTest::newRow("AC short of the last bit")
            << test::jpegFile({.width = 250, .height = 190, .progressive = true, .progression = P::AcUnrefined}) << 1 << false;
        QTest::newRow("baseline") << test::jpegFile({.width = 250, .height = 190}) << 1 << false;
    }
    void progressiveAtAnEighth()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, eighths);
        QFETCH(bool, forAnEighth);
        writeFile("photo.jpg", jpeg);
        const auto file = PictureFile::open("photo.jpg");
        QVERIFY2(file, qPrintable(file.why()));
        const QImage whole = test::libjpegDecode(jpeg, eighths);
        QVERIFY(!whole.isNull());
        jpeg::Read read = jpeg::Read::Whole;
        WorkMeter meter;
        const DecodeResult image = jpeg::decode(**file, whole.size(), kDecodeBudgetBytes, meter, &read);
        QVERIFY2(image, qPrintable(image.why()));
        QCOMPARE(read == jpeg::Read::ForAnEighth, forAnEighth);
        QCOMPARE(image->size(), whole.size());
        QCOMPARE(largestDifference(*image, whole), 0);
    }

    // Read for an eighth's terms or libjpeg's own way, a picture is exactly libjpeg's own decode
    // of the whole file at an eighth, or refused as libjpeg refuses it: files that showed
    // otherwise (libjpeg handed no byte, a color segment after the first scan, components named
    // out of the frame's order, damage in a scan an eighth does not use).
    void eighthIsLibjpegsOwnOrGoesItsWay_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("served"); // read for the eighth's terms
        using O = test::JpegOptions;
        using C = O::Colors;
        for (const int width : {1, 2, 5, 8, 9, 17}) {
            // A row of blocks of a flat grey picture codes to 7 bits: libjpeg may not be given 0 bytes.
            QTest::addRow("flat grey, %d x 4000", width)
                << test::jpegFile({.width = width, .height = 4000, .colors = C::Grey, .progressive = true, .flat = true}) << true;
            QTest::addRow("flat 4:2:0, %d x 999", width)
                << test::jpegFile({.width = width, .height = 999, .progressive = true, .flat = true}) << true;
        }
        QTest::newRow("1 x 1") << test::jpegFile({.width = 1, .height = 1, .progressive = true}) << true;
        // libjpeg fixes the color space at the first scan and takes no notice of later segments.
        const QByteArray ycck = test::jpegFile({.width = 100, .height = 60, .colors = C::Ycck, .progressive = true});
        QTest::newRow("YCCK, its Adobe segment after the first scan") << withSegmentBeforeScan(ycck, adobeSegment(2), 1, true) << true;
        QTest::newRow("YCCK, another Adobe segment after the first scan") << withSegmentBeforeScan(ycck, adobeSegment(0), 2, false) << true;
        const QByteArray rgb = test::jpegFile({.width = 100, .height = 60, .progressive = true});
        QTest::newRow("YCbCr, an Adobe segment for RGB after the first scan") << withSegmentBeforeScan(rgb, adobeSegment(0), 1, false)
                                                                            << true;
        // libjpeg refuses a scan that names a component before its place in the frame, and
        // takes one that names it after.
        QTest::newRow("DC refinement naming luma second") << withScanComponentsSwapped(rgb, 6, 0, 1) << false;
        const QByteArray dcApart = test::jpegFile({.width = 100,
            .height = 60,
            .progressive = true,
            .script = {{{0}, 0, 0, 0, 0}, {{1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}}});
        QTest::newRow("DC scan of Cr then Cb") << withScanComponentsSwapped(dcApart, 1, 0, 1) << true;
        // Damage in a scan of luma AC terms, which an eighth does not use: libjpeg warns, and the
        // picture is refused its way.
        for (int scan : {1, 4, 5, 9})
            QTest::addRow("scan %d cut short", scan) << withScanCut(rgb, scan) << false;
        QTest::newRow("a chroma scan cut short") << withScanCut(rgb, 2) << false;
        // Scans of up to 550 KB, read 16 KiB at a time with their stuffed bytes taken out: whole,
        // with a restart marker every row of MCUs, and cut short many buffers in.
        const QByteArray large = test::jpegFile({.width = 1600, .height = 1200, .progressive = true, .quality = 95});
        QTest::newRow("scans many buffers long") << large << true;
        QTest::newRow("the same, restarting every row")
            << test::jpegFile({.width = 1600, .height = 1200, .progressive = true, .restartRows = 1, .quality = 95}) << true;
        for (int scan : {4, 5, 9})
            QTest::addRow("the same, scan %d cut short", scan) << withScanCut(large, scan) << false;
    }
    void eighthIsLibjpegsOwnOrGoesItsWay()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, served);
        const test::EighthCheck check = test::checkEighth(jpeg);
        QVERIFY2(check.difference.isEmpty(), qPrintable(check.difference));
        QCOMPARE(check.served, served);
    }

    // On a decode thread, libjpeg decodes what an eighth shows on another while the scans it
    // does not use are checked on the job's own: the same pixels as libjpeg's own decode of the
    // whole file, and the same refusals, whichever part ends first.
    void eighthBesideTheWindow_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("shows");
        const QByteArray large = test::jpegFile({.width = 1600, .height = 1200, .progressive = true, .quality = 95});
        QTest::newRow("whole") << large << true;
        QTest::newRow("restarting every row")
            << test::jpegFile({.width = 1600, .height = 1200, .progressive = true, .restartRows = 1, .quality = 95}) << true;
        QTest::newRow("a luma scan cut short, checked") << withScanCut(large, 9) << false;
        QTest::newRow("a chroma scan cut short, shown") << withScanCut(large, 2) << false;
        QTest::newRow("a DC scan cut short, shown") << withScanCut(large, 6) << false;
    }
    void eighthBesideTheWindow()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, shows);
        if (decodeThreadLimit() < 2)
            QSKIP("one core: nothing is decoded beside");
        writeFile("photo.jpg", jpeg);
        const auto file = PictureFile::open("photo.jpg");
        QVERIFY2(file, qPrintable(file.why()));
        const Result<jpeg::Header> header = jpeg::readHeader(**file);
        QVERIFY2(header, qPrintable(header.why()));
        const QSize eighth((header->stored.width() + 7) / 8, (header->stored.height() + 7) / 8);
        QObject context;
        std::optional<DecodeResult> got;
        jpeg::Read read = jpeg::Read::Whole;
        (void)submitDecode(
            &context, [&](WorkMeter& meter) { return jpeg::decode(**file, eighth, kDecodeBudgetBytes, meter, &read); },
            [&](DecodeResult r) { got = std::move(r); });
        QVERIFY(test::waitForPictures());
        QVERIFY(got);
        QVERIFY2(decodePoolStats().threads >= 2, "the shown part had no thread of its own");
        QCOMPARE(bool(*got), shows);
        if (shows) {
            QCOMPARE(read, jpeg::Read::ForAnEighth);
            QCOMPARE(test::pictureDifference(**got, test::libjpegDecode(jpeg, 1)), QString());
        }
    }

    // The same over progressive files of every sampling, scan script, restart interval and color
    // space, of every size from 1 x 1: where the eighth's reading serves, its pixels are
    // libjpeg's. Most are served, so that the comparison is not an empty one.
    void eighthIsLibjpegsOwnOverManyFiles()
    {
        int served = 0;
        const auto files = test::progressiveVariety(600, 27);
        for (const auto& [name, jpeg] : files) {
            const test::EighthCheck check = test::checkEighth(jpeg);
            QVERIFY2(check.difference.isEmpty(), qPrintable(name + QStringLiteral(": ") + check.difference));
            served += check.served ? 1 : 0;
        }
        QVERIFY2(served > int(files.size()) / 2, qPrintable(QString::number(served)));
    }

    // Read for an eighth, a picture's work counts on the meter as it goes, and the meter stops
    // it; a file whose work lies in scans that an eighth does not read costs next to nothing.
    void progressiveAtAnEighthOnTheMeter_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<qint64>("allowed");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<DecodeStop>("stop");
        QTest::addColumn<qint64>("most"); // the work it may count when it shows
        const QByteArray photo = test::jpegFile({.width = 1024, .height = 768, .progressive = true, .restartRows = 2});
        QTest::newRow("within the budget") << photo << kDecodeWork << false << DecodeStop::None << kDecodeWork;
        QTest::newRow("beyond a small allowance") << photo << qint64(2000) << false << DecodeStop::NotHere << qint64(0);
        // Enough to read the file through, a unit for 64 bytes, not to decode its scans.
        QTest::newRow("beyond the reading") << photo << qint64(photo.size() / 64 + 100) << false << DecodeStop::NotHere << qint64(0);
        // The photograph's work is about 100,000 units, reading the file once more about 70,000;
        // every block decoded again for each of its 63 AC terms counts far beyond.
        QTest::newRow("every AC term a scan of its own")
            << test::jpegFile({.width = 1024, .height = 768, .progressive = true, .script = termByTerm(), .restartRows = 2}) << qint64(500'000)
            << false << DecodeStop::NotHere << qint64(0);
        QTest::newRow("cancelled") << photo << kDecodeWork << true << DecodeStop::Cancelled << qint64(0);
        // 30 AC scans over a million blocks, 31 million units libjpeg's way: the eighth's own
        // scan and output pass, a million blocks each, and the reading of the file.
        QTest::newRow("scans that are not read") << test::jpegOfScans(8000, 8000, 30) << kDecodeWork << false << DecodeStop::None
                                                 << qint64(2'100'000);
        // 16384 x 16384 in CMYK: the eighth's own scan and output pass are beyond the budget
        // by themselves. On the UI thread's share it is refused for that, not left to wait for
        // a thread that could never decode it either.
        QFile cmyk(QFINDTESTDATA("pictures/hurt/prog_cmyk_16384.jpg"));
        QVERIFY(cmyk.open(QIODevice::ReadOnly));
        const QByteArray beyond = cmyk.readAll();
        QTest::newRow("beyond the budget, on the UI thread's share") << beyond << kInlineWork << false << DecodeStop::TooMuchWork
                                                                     << qint64(0);
        QTest::newRow("beyond the budget, beside the window") << beyond << kDecodeWork << false << DecodeStop::TooMuchWork
                                                              << qint64(0);
    }
    void progressiveAtAnEighthOnTheMeter()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(qint64, allowed);
        QFETCH(bool, cancelled);
        QFETCH(DecodeStop, stop);
        QFETCH(qint64, most);
        writeFile("photo.jpg", jpeg);
        const auto file = PictureFile::open("photo.jpg");
        QVERIFY2(file, qPrintable(file.why()));
        const CancelFlag cancel(cancelled);
        WorkMeter meter(&cancel, allowed);
        jpeg::Read read = jpeg::Read::Whole;
        const Result<jpeg::Header> header = jpeg::readHeader(**file);
        QVERIFY2(header, qPrintable(header.why()));
        const QSize eighth((header->stored.width() + 7) / 8, (header->stored.height() + 7) / 8);
        const DecodeResult image = jpeg::decode(**file, eighth, kDecodeBudgetBytes, meter, &read);
        QCOMPARE(meter.stop(), stop);
        if (stop == DecodeStop::None) {
            QVERIFY2(image, qPrintable(image.why()));
            QCOMPARE(read, jpeg::Read::ForAnEighth);
            QVERIFY2(meter.spent() > 0 && meter.spent() <= most, qPrintable(QString::number(meter.spent())));
        } else {
            QVERIFY(!image);
            QCOMPARE(image.why(), meter.reason());
            QCOMPARE(image.stop(), stop); // which the decode pool goes by
        }
    }

    // Our own scaling, in whichever order it takes: each pixel the mean of the area it covers
    // when shrinking, the nearest colors kept at the corners when growing.
    void scaledTakesTheMeanOfEachArea_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QList<QPoint>>("at");
        QTest::addColumn<QList<QColor>>("expected");
        QTest::newRow("quadrants halved") << quadrants(QSize(4, 4)) << QSize(2, 2) << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}
                                          << QList<QColor>{kRed, kGreen, kBlue, kYellow};
        QImage three(3, 1, QImage::Format_RGB32);
        three.setPixelColor(0, 0, QColor(0, 0, 0));
        three.setPixelColor(1, 0, QColor(90, 30, 60));
        three.setPixelColor(2, 0, QColor(180, 60, 120));
        QTest::newRow("three into one") << three << QSize(1, 1) << QList<QPoint>{{0, 0}} << QList<QColor>{QColor(90, 30, 60)};
        // Far taller and far wider than the frame: the two orders of the work.
        QTest::newRow("tall and thin") << quadrants(QSize(2, 200000)) << QSize(4, 4) << QList<QPoint>{{0, 0}, {3, 0}, {0, 3}, {3, 3}}
                                       << QList<QColor>{kRed, kGreen, kBlue, kYellow};
        QTest::newRow("wide and short") << quadrants(QSize(200000, 2)) << QSize(4, 4) << QList<QPoint>{{0, 0}, {3, 0}, {0, 3}, {3, 3}}
                                        << QList<QColor>{kRed, kGreen, kBlue, kYellow};
        QTest::newRow("doubled") << quadrants(QSize(2, 2)) << QSize(4, 4) << QList<QPoint>{{0, 0}, {3, 0}, {0, 3}, {3, 3}}
                                 << QList<QColor>{kRed, kGreen, kBlue, kYellow};
        // One byte a pixel, as no decoder of ours gives but a caller may.
        const QImage grey = quadrants(QSize(64, 64)).convertToFormat(QImage::Format_Grayscale8);
        QList<QColor> greys;
        for (const QPoint& p : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
            greys << grey.pixelColor(p);
        QTest::newRow("greyscale") << grey << QSize(2, 2) << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}} << greys;
    }
    void scaledTakesTheMeanOfEachArea()
    {
        QFETCH(QImage, source);
        QFETCH(QSize, target);
        QFETCH(QList<QPoint>, at);
        QFETCH(QList<QColor>, expected);
        test::resetPeakResident();
        const long before = test::residentKib();
        const QImage result = pixels::scaled(source, target);
        if (!test::underSanitizer())
            QVERIFY2(test::peakResidentKib() - before < 4096, "scaling holds a row or the output, never a whole picture more");
        QCOMPARE(result.size(), target);
        for (int i = 0; i < at.size(); ++i) {
            const QColor got = result.pixelColor(at[i]);
            QVERIFY2(qAbs(got.red() - expected[i].red()) <= 1 && qAbs(got.green() - expected[i].green()) <= 1
                         && qAbs(got.blue() - expected[i].blue()) <= 1,
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(at[i].x()).arg(at[i].y()).arg(got.name())));
        }
    }

    // A file that ends where only its end marker is missing shows as the whole file does; cut
    // anywhere before that, in a scan or between scans, it is damaged. An arithmetic-coded scan
    // cannot tell its own end, so such a file needs its marker.
    void jpegWithoutEndMarker_data()
    {
        using J = test::JpegOptions;
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("showsWithoutMarker");
        const QSize size(24, 16);
        const auto add = [&](const char* name, J o, bool shows) {
            o.width = size.width();
            o.height = size.height();
            QTest::newRow(name) << test::jpegFile(o) << shows;
        };
        add("baseline", {}, true);
        add("baseline 4:4:4", {.sampling = J::Sampling::S444}, true);
        add("grey", {.colors = J::Colors::Grey}, true);
        add("restart markers", {.restartRows = 1}, true);
        add("progressive", {.progressive = true}, true);
        add("progressive CMYK", {.colors = J::Colors::Cmyk, .progressive = true}, true);
        add("progressive with restart markers", {.progressive = true, .restartRows = 1}, true);
        add("arithmetic", {.arithmetic = true}, false);
        add("arithmetic progressive", {.progressive = true, .arithmetic = true}, false);
    }
    void jpegWithoutEndMarker()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, showsWithoutMarker);
        const auto decoded = [](const QByteArray& bytes) -> DecodeResult {
            writeFile("cut.jpg", bytes);
            const Result<PictureData> data = PictureData::read("cut.jpg", "cut.jpg");
            if (!data)
                return data.failure();
            return data->decodeFull();
        };
        const DecodeResult whole = decoded(jpeg);
        QVERIFY2(whole, qPrintable(whole.why()));
        QVERIFY(jpeg.endsWith("\xFF\xD9"));
        const DecodeResult unmarked = decoded(jpeg.chopped(2));
        if (showsWithoutMarker) {
            QVERIFY2(unmarked, qPrintable(unmarked.why()));
            QCOMPARE(*unmarked, *whole);
        } else {
            QVERIFY(!unmarked);
            QVERIFY2(unmarked.why().contains("damaged or truncated"), qPrintable(unmarked.why()));
        }
        for (qsizetype cut = 3; cut < jpeg.size(); ++cut) {
            const DecodeResult image = decoded(jpeg.chopped(cut));
            QVERIFY2(!image, qPrintable(QStringLiteral("shown with %1 of %2 bytes").arg(jpeg.size() - cut).arg(jpeg.size())));
        }
    }

    // One rule whatever the format: an index past the end of the palette shows black.
    void indexPastPaletteShowsBlack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QImage>("shows");
        const QImage few = test::indexedSample(3, 9, QSize(16, 5)), more = test::indexedSample(20, 256, QSize(16, 5));
        QTest::newRow("BMP, 3 of 9") << test::bmpFile(few, {.depth = 8}) << test::shownAsRgb(few);
        QTest::newRow("PNG, 3 of 9") << encoded(few, "PNG") << test::shownAsRgb(few);
        QTest::newRow("PNG, 20 of 256") << encoded(more, "PNG") << test::shownAsRgb(more);
        // 4 x 1, indices 0 to 3 with a table of two (red, blue): the global table, then the same
        // table moved to the image.
        const QByteArray global("GIF89a\x04\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF"
                                "\x2C\x00\x00\x00\x00\x04\x00\x01\x00\x00\x02\x03\x44\x34\x05\x00\x3B", 36);
        QByteArray local = global;
        local[10] = 0;
        local.remove(13, 6).insert(23, global.mid(13, 6));
        local[22] = char(0x80);
        QImage gif(4, 1, QImage::Format_RGB32);
        for (int x = 0; x < 4; ++x)
            gif.setPixel(x, 0, x == 0 ? qRgb(255, 0, 0) : x == 1 ? qRgb(0, 0, 255) : qRgb(0, 0, 0));
        QTest::newRow("GIF, global table of 2 of 4") << global << gif;
        QTest::newRow("GIF, local table of 2 of 4") << local << gif;
        // The same tables far from the first bytes read, and what follows them read through the
        // filled-out table: behind 100 KB of text in a PNG, of comment in a GIF.
        const QByteArray text = test::pngChunk("tEXt", QByteArray("Comment", 8) + QByteArray(100000, 'x'));
        QTest::newRow("PNG, 3 of 9, behind a text") << encoded(few, "PNG").insert(33, text) << test::shownAsRgb(few);
        QByteArray comment("\x21\xFE", 2);
        for (int i = 0; i < 400; ++i)
            comment += char(250) + QByteArray(250, 'x');
        comment += '\0';
        QTest::newRow("GIF, local table behind a comment") << QByteArray(local).insert(13, comment) << gif;
    }
    void indexPastPaletteShowsBlack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QImage, shows);
        writeFile("pic", bytes);
        const Result<PictureData> data = PictureData::read("pic", "pic");
        QVERIFY2(data, qPrintable(data.why()));
        test::StderrCapture err; // libpng's warning about such indices never shows
        const DecodeResult image = data->decodeFull();
        QVERIFY2(image, qPrintable(image.why()));
        QCOMPARE(image->convertToFormat(QImage::Format_RGB32), shows);
        QCOMPARE(err.text(), std::string());
    }

    // A decode that fails for want of memory says so, whatever the format, so that the decode
    // pool runs it again once the decodes beside it have let go of theirs.
    void failedForMemorySaysSo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 4096 x 4096 at its own size: 64 MiB of pixels, and a progressive file's coefficients.
        const int side = 4096;
        QImage one(1, 1, QImage::Format_Indexed8);
        one.setColorTable({qRgb(1, 2, 3)});
        QByteArray bmp = test::bmpFile(one, {.depth = 8, .width = side, .height = side});
        bmp.resize(qFromLittleEndian<quint32>(bmp.constData() + 10) + qsizetype(side) * side, '\0');
        QTest::newRow("BMP") << bmp;
        QTest::newRow("JPEG") << test::jpegFile({.width = side, .height = side});
        QTest::newRow("progressive JPEG") << test::jpegFile({.width = side, .height = side, .progressive = true});
    }
    void failedForMemorySaysSo()
    {
        if (test::underSanitizer())
            QSKIP("a sanitizer's shadow memory does not fit under a capped address space");
        QFETCH(QByteArray, bytes);
        writeFile("big", bytes);
        const Result<PictureData> data = PictureData::read("big", "big");
        QVERIFY2(data, qPrintable(data.why()));
        test::stopPictures(); // the child must not inherit threads it does not have
        const int stop = test::runInChild([&] {
            const test::StderrCapture quiet; // Qt's own line about an image it could not make
            const rlim_t cap = rlim_t(test::virtualKib() + 32 * 1024) * 1024;
            const rlimit as{cap, cap};
            if (setrlimit(RLIMIT_AS, &as) != 0)
                return 100;
            const DecodeResult image = data->decodeFull();
            return image ? 101 : int(image.stop());
        });
        QCOMPARE(stop, int(DecodeStop::NoMemory));
    }

    void hostileHeaderRefusedAtLoad()
    {
        // Refused from the header alone: no image is needed to find it out.
        writeFile("huge.jpg", test::withClaimedSize(jpegBytes(quadrants(QSize(64, 64))), 60000, 60000));
        test::StderrCapture err;
        // There is no waitForPictures() here: the refusal and its warning must both be there when
        // LoadPicture returns.
        QVERIFY(LoadPicture("huge.jpg").isNone());
        QVERIFY2(QString::fromStdString(err.text()).contains("too large"), err.text().c_str());
    }

private:
    // Held by pointer so that init() can destroy the old folder before it makes the next; a plain
    // assignment would build the new one first.
    std::unique_ptr<test::ScratchFolder> m_dir;
};

FR_TEST_MAIN(PicturesTest)
#include "pictures_test.moc"
