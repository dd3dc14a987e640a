// The PNG decoder on its own: every kind of PNG shows exactly as Qt's reader shows it; reduced
// decodes are the block means of the full picture; the meter's limit and flag stop a decode
// before its work; and a compressed stream that runs on past the last row is not followed.
// Damaged files, through the whole program, are rows of the hostile-picture table.

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <zlib.h>

#include <frtest.h>
#include <decodedpictures.h>
#include <pngfiles.h>

#include "pictures/pixels.h"
#include "pictures/pngcodec.h"

using namespace fr;
using fr::test::PngOptions;

Q_DECLARE_METATYPE(fr::test::PngOptions)

namespace {

using PngOnDisk = fr::test::PictureOnDisk;

// What the runtime showed for a PNG before it decoded PNGs itself: Qt's reader, then the
// conversion every picture read through Qt takes.
QImage throughQt(QByteArray bytes, QString* why)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    *why = reader.errorString();
    return pixels::showable(image);
}

// The picture our decoder gives, or null with the failure's reason in why.
QImage decoded(const QByteArray& bytes, QString* why, QSize atLeast = QSize(), WorkMeter* given = nullptr)
{
    PngOnDisk disk(bytes);
    WorkMeter own;
    const DecodeResult image = png::decode(disk.file(), atLeast, kDecodeBudgetBytes, given ? *given : own);
    *why = image.why();
    return image ? *image : QImage();
}

} // namespace

class PngTest : public QObject {
    Q_OBJECT
private slots:
    void asQtShowsIt_data();
    void asQtShowsIt();
    void reduced_data();
    void reduced();
    void meterStopsBeforeTheWork();
    void photographsOfTheLargestSizes_data();
    void photographsOfTheLargestSizes();
    void streamRunningOnPastTheRows_data();
    void streamRunningOnPastTheRows();
    void threads();
};

void PngTest::asQtShowsIt_data()
{
    using C = PngOptions::Color;
    QTest::addColumn<PngOptions>("options");
    // Qt's reader itself gets one kind wrong: it reads 16-bit RGB with a transparent color as
    // 8-byte pixels where libpng gives 6. That file is held against the same picture with an
    // alpha channel.
    QTest::addColumn<bool>("qtWrong");
    const struct {
        C color;
        std::vector<int> depths;
        bool transparent; // the color type may have a tRNS chunk
    } kinds[] = {
        {C::Grey, {1, 2, 4, 8, 16}, true},
        {C::Rgb, {8, 16}, true},
        {C::Palette, {1, 2, 4, 8}, true},
        {C::GreyAlpha, {8, 16}, false},
        {C::Rgba, {8, 16}, false},
    };
    const char* names[] = {"grey", "", "RGB", "palette", "grey+alpha", "", "RGBA"};
    for (const auto& kind : kinds) {
        for (const int depth : kind.depths) {
            for (const bool interlaced : {false, true}) {
                for (const bool transparent : {false, true}) {
                    if (transparent && !kind.transparent)
                        continue;
                    const PngOptions o{.color = kind.color, .depth = depth, .interlaced = interlaced, .transparent = transparent};
                    QTest::addRow("%s %d-bit%s%s", names[int(kind.color)], depth, transparent ? " transparent" : "",
                                  interlaced ? " interlaced" : "")
                        << o << (kind.color == C::Rgb && depth == 16 && transparent);
                }
            }
        }
        // Gamma, color primaries, text and a private chunk change nothing shown.
        QTest::addRow("%s with gamma, primaries and text", names[int(kind.color)])
            << PngOptions{.color = kind.color, .extras = true} << false;
    }
    QTest::newRow("palette of 5 at 4 bits") << PngOptions{.color = C::Palette, .depth = 4, .paletteEntries = 5} << false;
    QTest::newRow("palette of 200, transparent") << PngOptions{.color = C::Palette, .transparent = true, .paletteEntries = 200}
                                                 << false;
    QTest::newRow("one pixel") << PngOptions{.size = QSize(1, 1)} << false;
    QTest::newRow("one row, interlaced") << PngOptions{.color = C::Rgba, .size = QSize(50, 1), .interlaced = true} << false;
    QTest::newRow("one column, interlaced") << PngOptions{.color = C::Grey, .depth = 2, .size = QSize(1, 40), .interlaced = true}
                                            << false;
}

void PngTest::asQtShowsIt()
{
    QFETCH(PngOptions, options);
    QFETCH(bool, qtWrong);
    const QByteArray file = fr::test::pngFile(options);
    QVERIFY(png::looksLikePng(file));
    PngOptions same = options;
    same.transparentAsAlpha = qtWrong;
    QString why;
    const QImage qt = throughQt(fr::test::pngFile(same), &why);
    QVERIFY2(!qt.isNull(), qPrintable(why));
    fr::test::StderrCapture err;
    const QImage ours = decoded(file, &why);
    QVERIFY2(!ours.isNull(), qPrintable(why));
    FR_COMPARE_PICTURES(ours, qt);
    QCOMPARE(err.text(), std::string());
}

void PngTest::reduced_data()
{
    using C = PngOptions::Color;
    QTest::addColumn<PngOptions>("options");
    QTest::addColumn<QSize>("atLeast");
    QTest::addColumn<int>("factor");
    const QSize size(301, 203);
    QTest::newRow("RGB to 40 x 30: 6") << PngOptions{.size = size} << QSize(40, 30) << 6;
    QTest::newRow("RGBA to 161 x 193: 1") << PngOptions{.color = C::Rgba, .size = size} << QSize(161, 193) << 1;
    QTest::newRow("RGBA to 100 x 100: 2") << PngOptions{.color = C::Rgba, .size = size} << QSize(100, 100) << 2;
    QTest::newRow("16-bit RGBA to 30 x 20: 10") << PngOptions{.color = C::Rgba, .depth = 16, .size = size} << QSize(30, 20) << 10;
    QTest::newRow("transparent palette to 50 x 50: 4") << PngOptions{.color = C::Palette, .size = size, .transparent = true}
                                                       << QSize(50, 50) << 4;
    QTest::newRow("interlaced grey+alpha to 20 x 20: 10") << PngOptions{.color = C::GreyAlpha, .size = size, .interlaced = true}
                                                          << QSize(20, 20) << 10;
    QTest::newRow("interlaced RGB to 0 x 0: one pixel") << PngOptions{.size = size, .interlaced = true} << QSize(0, 0) << 301;
}

void PngTest::reduced()
{
    QFETCH(PngOptions, options);
    QFETCH(QSize, atLeast);
    QFETCH(int, factor);
    const QByteArray file = fr::test::pngFile(options);
    QString why;
    const QImage full = decoded(file, &why);
    QVERIFY2(!full.isNull(), qPrintable(why));
    const QImage image = decoded(file, &why, atLeast);
    QVERIFY2(!image.isNull(), qPrintable(why));
    FR_COMPARE_PICTURES(image, fr::test::blockMeans(full, factor));
}

// A decode beyond what its meter allows, or cancelled, is refused before its rows are decoded.
void PngTest::meterStopsBeforeTheWork()
{
    const QByteArray file = fr::test::pngFile({.size = QSize(2000, 1000)});
    QString why;
    WorkMeter small(nullptr, 1000);
    QVERIFY(decoded(file, &why, QSize(), &small).isNull());
    QCOMPARE(small.stop(), DecodeStop::NotHere);
    QVERIFY2(small.spent() < 100, qPrintable(QStringLiteral("%1 units spent").arg(small.spent())));
    CancelFlag cancel{true};
    WorkMeter cancelled(&cancel);
    QVERIFY(decoded(file, &why, QSize(), &cancelled).isNull());
    QCOMPARE(why, QStringLiteral("cancelled"));
    // Within a meter that allows it, the same file decodes, its work counted.
    WorkMeter enough(nullptr, kDecodeWork);
    QVERIFY2(!decoded(file, &why, QSize(), &enough).isNull(), qPrintable(why));
    QVERIFY(enough.spent() >= 2000 * 1000 / kPngPixelsPerUnit);
}

void PngTest::photographsOfTheLargestSizes_data()
{
    QTest::addColumn<PngOptions>("options");
    QTest::addColumn<bool>("withinTheBudget");
    // 96 megapixels, as a camera or an editor writes them: within the work budget at its own
    // size, as in Qt's reader; at 16 bits a channel, twice the rows, beyond it.
    QTest::newRow("96 MP RGBA") << PngOptions{.color = PngOptions::Color::Rgba} << true;
    QTest::newRow("96 MP RGB") << PngOptions{} << true;
    QTest::newRow("96 MP RGBA at 16 bits") << PngOptions{.color = PngOptions::Color::Rgba, .depth = 16} << false;
}

// Pictures claiming the size are refused for work before their rows, or decoded until their
// data runs out.
void PngTest::photographsOfTheLargestSizes()
{
    QFETCH(PngOptions, options);
    QFETCH(bool, withinTheBudget);
    const QByteArray file = fr::test::withClaimedPngSize(fr::test::pngFile(options), 11328, 8512);
    QString why;
    WorkMeter meter;
    QVERIFY(decoded(file, &why, QSize(), &meter).isNull());
    QCOMPARE(meter.stop(), withinTheBudget ? DecodeStop::None : DecodeStop::TooMuchWork);
    if (withinTheBudget)
        QVERIFY2(why.contains(QStringLiteral("damaged or truncated")), qPrintable(why));
}

namespace {

// A PNG of one grey row, 1000 pixels wide, whose compressed stream then runs on through
// `zeros` more bytes of nothing: blocks of a mebibyte of zeros, each the same bytes, since each
// refers only to the zeros before it.
QByteArray runningOn(qint64 zeros)
{
    constexpr int kWidth = 1000;
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<uchar> out(1 << 20), chunk(1 << 20, 0);
    const auto deflated = [&](uchar* in, uInt n, int flush) {
        z.next_in = in;
        z.avail_in = n;
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
    };
    QByteArray stream = deflated(chunk.data(), kWidth + 1, Z_SYNC_FLUSH); // the row: filter byte 0, zeros
    stream += deflated(chunk.data(), uInt(chunk.size()), Z_SYNC_FLUSH);
    const QByteArray more = deflated(chunk.data(), uInt(chunk.size()), Z_SYNC_FLUSH);
    for (qint64 i = 2; i < zeros >> 20; ++i)
        stream += more;
    stream += deflated(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    QByteArray png = fr::test::pngFile({.color = PngOptions::Color::Grey, .size = QSize(kWidth, 1)});
    return fr::test::withPngChunk(png, "IDAT", stream);
}

} // namespace

void PngTest::streamRunningOnPastTheRows_data()
{
    QTest::addColumn<qint64>("zeros");
    QTest::addColumn<bool>("withinTheShare"); // of the UI thread
    QTest::newRow("2 MiB more") << (qint64(2) << 20) << true;
    // 16 GiB in 24 MB, which libpng would inflate to nowhere for 40 s; the 64 KiB followed of it
    // inflate to 64 MiB, some 120 ms.
    QTest::newRow("16 GiB more") << (qint64(16) << 30) << false;
}

// The picture is whole once its last row is decoded; Qt's reader shows it too, after inflating
// the rest. What is followed of the rest counts for what it inflates to, before it is inflated:
// a decode on the UI thread's share stops short of more than that share.
void PngTest::streamRunningOnPastTheRows()
{
    QFETCH(qint64, zeros);
    QFETCH(bool, withinTheShare);
    const QByteArray file = runningOn(zeros);
    QString why;
    QElapsedTimer clock;
    clock.start();
    WorkMeter meter;
    const QImage image = decoded(file, &why, QSize(), &meter);
    const qint64 ms = clock.elapsed();
    QVERIFY2(!image.isNull(), qPrintable(why));
    QCOMPARE(image.size(), QSize(1000, 1));
    QCOMPARE(image.pixel(999, 0), qRgb(0, 0, 0));
    // As every hostile picture: a few seconds at most, whatever the file.
    QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    // The row costs a few units; the 64 KiB of the tail followed, all but what came with the row's
    // own read, what they inflate to.
    if (!withinTheShare) {
        const qint64 tail = (qint64(64) << 10) - kPngReadBytes;
        QVERIFY2(meter.spent() >= tail * kPngTailUnitsPerByte, qPrintable(QStringLiteral("%1 units").arg(meter.spent())));
    }
    WorkMeter share(nullptr, kInlineWork);
    const QImage onTheUiThread = decoded(file, &why, QSize(), &share);
    QCOMPARE(!onTheUiThread.isNull(), withinTheShare);
    QCOMPARE(share.stop(), withinTheShare ? DecodeStop::None : DecodeStop::NotHere);
}

// Decoders run on worker threads: four at once on one open file give the same picture.
void PngTest::threads()
{
    PngOnDisk disk(fr::test::pngFile({.color = PngOptions::Color::Rgba, .size = QSize(300, 200), .interlaced = true}));
    std::vector<QImage> images(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < images.size(); ++i)
        workers.emplace_back([&, i] {
            WorkMeter meter;
            const DecodeResult image = png::decode(disk.file(), i % 2 ? QSize(30, 20) : QSize(), kDecodeBudgetBytes, meter);
            if (image)
                images[i] = *image;
        });
    for (std::thread& t : workers)
        t.join();
    QVERIFY(!images[0].isNull());
    for (size_t i = 0; i < images.size(); ++i)
        FR_COMPARE_PICTURES(images[i], i % 2 ? fr::test::blockMeans(images[0], 10) : images[0]);
}

FR_TEST_MAIN(PngTest)
#include "png_test.moc"
