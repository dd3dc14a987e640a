// The BMP decoder on its own: every variant it reads decodes to the pixels it was written from,
// every damaged or hostile file is refused with its reason, reduced decodes give the promised
// size and block means, and nothing past the pixel data is read.

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <thread>
#include <unistd.h>

#include <bmpfiles.h>
#include <frtest.h>
#include <decodedpictures.h>

#include "pictures/bmpcodec.h"

using namespace fr;
using fr::test::BmpOptions;

// Lets a BmpVariant be stored in a QVariant, which is how Qt Test carries a table's column to
// QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(fr::test::BmpVariant)

namespace {

using BmpOnDisk = fr::test::PictureOnDisk;

QByteArray fixture(const QString& name)
{
    // A file that cannot be opened comes back as empty bytes, the same as an empty file.
    // hostileFiles therefore checks for empty bytes first, so that a missing fixture fails by
    // itself and is not taken for a refused picture.
    QFile f(QStringLiteral(FR_BMP_FIXTURES "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Variants Qt's own reader gets wrong, and how; every other well-formed one must agree with it.
QString qtIsWrong(const QString& name)
{
    // The keys are the names given in bmpVariants(). A variant renamed there loses its entry here,
    // and agreesWithQt then compares it with Qt again.
    static const QHash<QString, QString> wrong = {
        {"2bit", "Qt does not read 2-bit pictures"},
        {"8bit_index_past_palette", "Qt reads indices past the palette from beyond its color table"},
        {"8bit_1x1_index255", "Qt reads indices past the palette from beyond its color table"},
        {"rle8_index_past_palette", "Qt reads indices past the palette from beyond its color table"},
        {"16bit", "Qt scales a 5-bit channel by shifting: full intensity reads 248"},
        {"16bit_565", "Qt scales 5- and 6-bit channels by shifting: full intensity reads 248 and 252"},
        {"16bit_444", "Qt scales a 4-bit channel by shifting: full intensity reads 240"},
        {"32bit_101010", "Qt reads channels wider than 8 bits as black"},
        {"32bit_alpha_bitfields", "Qt does not read compression 6"},
        {"32bit_alpha_bitfields_translucent", "Qt does not read compression 6"},
        {"v3_56_32bit_alpha", "Qt does not read 56-byte headers"},
        {"v3_56_16bit_no_fields_alpha_ignored", "Qt does not read 56-byte headers"},
        {"v5_124_16bit_1555", "Qt scales 5-bit channels by shifting and reads a 1-bit alpha as 128"},
        {"v4_108_16bit_4444", "Qt scales 4-bit channels by shifting: 1 of 15 reads 16, not 17"},
        {"rle8_absolute_into_padding", "Qt carries what an absolute stretch puts into the padding over to the next row"},
        {"rle4_absolute_into_padding", "Qt carries what an absolute stretch puts into the padding over to the next row"},
        {"os2_16_24bit", "Qt does not read 16-byte headers"},
        {"os2_16_4bit", "Qt does not read 16-byte headers"},
        {"v2_52_16bit_565", "Qt does not read 52-byte headers"},
        {"v3_56_32bit_bgr", "Qt does not read 56-byte headers"},
        {"no_last_row_padding", "Qt refuses a last row without its padding, and shows what it has read"},
    };
    // A name without an entry gives a null string, which agreesWithQt reads as "compare the two
    // decoders".
    return wrong.value(name);
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a _data partner runs once for each row the
// partner adds, and fetches its values by column name, so the names and types in both must match.
class BmpTest : public QObject {
    Q_OBJECT
private slots:
    void variants_data();
    void variants();
    void agreesWithQt_data();
    void agreesWithQt();
    void hostileFiles_data();
    void hostileFiles();
    void runLengthBound_data();
    void runLengthBound();
    void bitFieldScaling_data();
    void bitFieldScaling();
    void reduced_data();
    void reduced();
    void budget();
    void largeSparsePictureReduced();
    void cancelled_data();
    void cancelled();
    void sparseTailNeverRead_data();
    void sparseTailNeverRead();
    void threads();
};

void BmpTest::variants_data()
{
    QTest::addColumn<fr::test::BmpVariant>("variant");
    for (const fr::test::BmpVariant& v : fr::test::bmpVariants())
        QTest::newRow(qPrintable(v.name)) << v;
}

// A variant with a null `shows` must be refused for exactly its `reason`; the others must decode
// to `shows`, pixel for pixel.
void BmpTest::variants()
{
    QFETCH(fr::test::BmpVariant, variant);
    // Asked of the damaged variants as well: they still have to be recognised as BMP, so that the
    // refusal comes from the header or the decoder with a reason.
    QVERIFY(bmp::looksLikeBmp(variant.bytes));
    BmpOnDisk disk(variant.bytes);
    QVERIFY(disk.isOpen());
    const Result<QSize> size = bmp::readHeader(disk.file());
    // QSize() is invalid, -1 x -1, and asks for the picture at its own size. The null last
    // argument decodes without a WorkMeter.
    const DecodeResult image = bmp::decode(disk.file(), QSize(), kDecodeBudgetBytes, nullptr);
    if (variant.shows.isNull()) {
        QVERIFY2(!image, "a damaged or unreadable file must not decode");
        QCOMPARE(image.why(), variant.reason);
        // Damage in the pixel data may pass readHeader and be found by decode alone, so an
        // accepted header is no failure here. Where the header is refused, both calls must give
        // the same reason.
        if (!size) // refused at the header: the same reason there
            QCOMPARE(size.why(), variant.reason);
        return;
    }
    QVERIFY2(size.ok(), qPrintable(size.why()));
    QCOMPARE(*size, variant.shows.size());
    QVERIFY2(image, qPrintable(image.why()));
    FR_COMPARE_PICTURES(*image, variant.shows);
}

void BmpTest::agreesWithQt_data()
{
    // Damaged variants get no row, as there is no picture to compare. Those Qt misreads keep
    // theirs, with the reason, so the log shows them as skipped.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("qtWrong");
    for (const fr::test::BmpVariant& v : fr::test::bmpVariants())
        if (!v.shows.isNull())
            QTest::newRow(qPrintable(v.name)) << v.bytes << qtIsWrong(v.name);
}

void BmpTest::agreesWithQt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, qtWrong);
    if (!qtWrong.isEmpty())
        QSKIP(qPrintable(qtWrong));
    // QBuffer works on `bytes` itself and makes no copy, so the array has to outlive the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QImage qt = reader.read();
    QVERIFY2(!qt.isNull(), qPrintable(reader.errorString()));
    BmpOnDisk disk(bytes);
    const DecodeResult ours = bmp::decode(disk.file(), QSize(), kDecodeBudgetBytes, nullptr);
    QVERIFY2(ours, qPrintable(ours.why()));
    // Qt may return another image format, an indexed one for instance. Converted to the decoder's
    // format, the two images differ just where their pixels do.
    FR_COMPARE_PICTURES(*ours, qt.convertToFormat(ours->format()));
}

void BmpTest::hostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason"); // empty: it decodes to `shows`
    // True where readHeader already refuses the file; false where the header is accepted.
    QTest::addColumn<bool>("atHeader");
    QTest::addColumn<QImage>("shows");
    QImage black(1, 1, QImage::Format_RGB32);
    black.fill(Qt::black);
    QTest::newRow("index past a one-entry palette") << "bmp8_1x1_1color_index255.bmp" << QString() << false << black;
    QTest::newRow("read fails half way") << "bmp_seg_34b.bmp" << "unreadable BMP header" << true << QImage();
    QTest::newRow("huge fields in an odd header") << "bmp_stride_overflow_34b.bmp" << "unreadable BMP header" << true << QImage();
    // 1,200 bytes hold 600 two-byte pairs, which write at most 600 x 255 = 153,000 pixels; the
    // header claims 268,435,456.
    QTest::newRow("1.2 KB claiming 16384 x 16384") << "rle8_16384.bmp" << "run-length data too short for 16384 x 16384 pixels" << true
                                                   << QImage();
    // 64 x 64 is 4,096 pixels, which takes at least 17 pairs of 255, or 34 bytes of run-length
    // data.
    QTest::newRow("end of bitmap before any pixel") << "rle8_eob_only_64.bmp" << "run-length data too short for 64 x 64 pixels" << true
                                                    << QImage();
}

void BmpTest::hostileFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QFETCH(bool, atHeader);
    QFETCH(QImage, shows);
    const QByteArray bytes = fixture(file);
    QVERIFY(!bytes.isEmpty());
    BmpOnDisk disk(bytes);
    const Result<QSize> size = bmp::readHeader(disk.file());
    // Compared in both directions: a file meant to fail later must get through the header, and one
    // meant to fail at the header must not.
    QCOMPARE(!size.ok(), atHeader);
    if (atHeader)
        QCOMPARE(size.why(), reason);
    // As the programs decode: stretched into a frame, and at own size.
    for (const QSize atLeast : {QSize(161, 193), QSize()}) {
        // The one picture here that decodes is 1 x 1, smaller than the frame, and decoding does
        // not enlarge it, so both sizes expect the same image. A refusal must also give the same
        // reason for both.
        const DecodeResult image = bmp::decode(disk.file(), atLeast, kDecodeBudgetBytes, nullptr);
        if (shows.isNull()) {
            QVERIFY(!image);
            QCOMPARE(image.why(), reason);
        } else {
            QVERIFY2(image, qPrintable(image.why()));
            FR_COMPARE_PICTURES(*image, shows);
        }
    }
}

// Data of D bytes writes at most 255 x floor(D / 2) pixels; one more is refused at the header.
void BmpTest::runLengthBound_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<bool>("accepted");
    // Two pairs write up to 2 x 255 = 510 pixels, exactly the 510 of this picture. The next row
    // needs 512 and is refused.
    QTest::newRow("255 x 2 in 4 bytes") << 255 << 2 << 4 << true;
    QTest::newRow("256 x 2 in 4 bytes") << 256 << 2 << 4 << false;
    // floor(5 / 2) is still 2 pairs, so the limit stays at 510: this picture just fits, and the
    // 511 pixels of the next row do not.
    QTest::newRow("255 x 2 in 5 bytes: an odd byte writes nothing") << 255 << 2 << 5 << true;
    QTest::newRow("511 x 1 in 5 bytes") << 511 << 1 << 5 << false;
    QTest::newRow("1 x 1 in 1 byte") << 1 << 1 << 1 << false;
    // 2,097,152 bytes are 1,048,576 pairs, at most 267,386,880 pixels, short of the 268,435,456
    // claimed. The 2,106,000 bytes of the next row allow 268,515,000, just enough.
    QTest::newRow("16384 x 16384 in 2 MB") << 16384 << 16384 << 2 * 1024 * 1024 << false;
    QTest::newRow("16384 x 16384 in 2.2 MB") << 16384 << 16384 << 2106000 << true;
}

void BmpTest::runLengthBound()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dataBytes);
    QFETCH(bool, accepted);
    // One pixel is enough to get a well-formed header and palette; the width and height options
    // then make the header claim the size under test.
    QImage one(1, 1, QImage::Format_Indexed8);
    one.setColorTable({qRgb(1, 2, 3)});
    QByteArray bytes = fr::test::bmpFile(one, {.depth = 8, .compression = BmpOptions::Compression::RunLength,
                                              .width = width, .height = height});
    // The four bytes at offset 10 of a BMP file hold the offset of its pixel data, in
    // little-endian order.
    const qsizetype dataAt = qFromLittleEndian<quint32>(bytes.constData() + 10);
    // Cuts or pads the file so that exactly dataBytes follow the header and palette. The zeros are
    // never decoded: just readHeader is called, and it judges by the length.
    bytes.resize(dataAt + dataBytes, '\0');
    BmpOnDisk disk(bytes);
    const Result<QSize> size = bmp::readHeader(disk.file());
    QCOMPARE(size.ok(), accepted);
    if (!accepted)
        QCOMPARE(size.why(), QStringLiteral("run-length data too short for %1 x %2 pixels").arg(width).arg(height));
}

// Channels of every width scale to 8 bits as round(value x 255 / max); worked out by hand.
void BmpTest::bitFieldScaling_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<quint32>>("masks");
    QTest::addColumn<quint32>("pixel");
    QTest::addColumn<QColor>("shows");
    const QList<quint32> m555 = {0x7C00, 0x03E0, 0x001F}, m565 = {0xF800, 0x07E0, 0x001F};
    QTest::newRow("5-5-5 full") << 16 << m555 << 0x7FFFu << QColor(255, 255, 255);
    // 0x4210 is 10000 in each of the three 5-bit fields: 16 x 255 / 31 = 131.6, rounded to 132.
    // Shifting left by 3 would give 128.
    QTest::newRow("5-5-5 16 of 31 is 131.6") << 16 << m555 << 0x4210u << QColor(132, 132, 132);
    QTest::newRow("5-5-5 1 of 31 is 8.2") << 16 << m555 << 0x0001u << QColor(0, 0, 8);
    // 0x0400 under the mask 0x07E0 is 32 once shifted down by 5 bits, and 32 x 255 / 63 = 129.5
    // rounds to 130.
    QTest::newRow("5-6-5 green 32 of 63 is 129.5") << 16 << m565 << 0x0400u << QColor(0, 130, 0);
    // In 0x8040 the red bit is 1 of 1, so 255, and green is 0x40 of 0xFF, so 64. A mask of 0 has
    // no maximum to divide by; its channel reads 0.
    QTest::newRow("one-bit red, no blue") << 16 << QList<quint32>{0x8000, 0x00FF, 0} << 0x8040u << QColor(255, 64, 0);
    QTest::newRow("10 bits: 512 of 1023 is 127.6") << 32 << QList<quint32>{0x3FF00000, 0xFFC00, 0x3FF} << 0x200u << QColor(0, 0, 128);
    QTest::newRow("12 bits high: 2048 of 4095 is 127.5") << 32 << QList<quint32>{0xFFF00000, 0xFF, 0xFF00} << 0x80000000u
                                                         << QColor(128, 0, 0);
    // 2147483648 x 255 does not fit in 32 bits, so this row fails if the scaling is done in them.
    // The result is a hair above 127.5 and rounds up to 128.
    QTest::newRow("all 32 bits in red") << 32 << QList<quint32>{0xFFFFFFFF, 0, 0} << 0x80000000u << QColor(128, 0, 0);
}

void BmpTest::bitFieldScaling()
{
    QFETCH(int, depth);
    QFETCH(QList<quint32>, masks);
    QFETCH(quint32, pixel);
    QFETCH(QColor, shows);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::black);
    // The fourth mask is alpha; at 0 the picture has none.
    QByteArray bytes = fr::test::bmpFile(one, {.depth = depth, .compression = BmpOptions::Compression::BitFields,
                                              .masks = {masks[0], masks[1], masks[2], 0}});
    const qsizetype dataAt = qFromLittleEndian<quint32>(bytes.constData() + 10);
    // Writes the raw pixel over the encoded black one, lowest byte first as BMP stores it: 0x4210
    // becomes 0x10, 0x42. The decoder thus meets exactly the bits of the row, whatever the encoder
    // would have made of a colour.
    for (int i = 0; i < depth / 8; ++i)
        bytes[dataAt + i] = char((pixel >> (8 * i)) & 0xFF);
    BmpOnDisk disk(bytes);
    const DecodeResult image = bmp::decode(disk.file(), QSize(), kDecodeBudgetBytes, nullptr);
    QVERIFY2(image, qPrintable(image.why()));
    QCOMPARE(image->pixelColor(0, 0), shows);
}

void BmpTest::reduced_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("atLeast");
    // The side of the square block of source pixels that becomes one decoded pixel. For sides
    // above 1 it is min(99 / (w - 1), 59 / (h - 1)) in whole numbers: 33 x 20 gives min(3, 3) = 3.
    QTest::addColumn<int>("factor");
    using C = BmpOptions::Compression;
    const QImage rgb = fr::test::rgbSample(QSize(100, 60));
    const QImage indexed = fr::test::indexedSample(16, 16, QSize(100, 60));
    const QImage indexedShown = fr::test::shownAsRgb(indexed);
    const QByteArray plain = fr::test::bmpFile(rgb);
    // ceil(100 / k) >= w and ceil(60 / k) >= h, the largest such k.
    QTest::newRow("100x60 to 33x20: 3") << plain << rgb << QSize(33, 20) << 3;
    QTest::newRow("100x60 to 34x20: 3") << plain << rgb << QSize(34, 20) << 3;
    // 99 / 34 is 2: a factor of 3 would leave 34 columns, one fewer than asked for.
    QTest::newRow("100x60 to 35x20: 2") << plain << rgb << QSize(35, 20) << 2;
    QTest::newRow("100x60 to 50x30: 2") << plain << rgb << QSize(50, 30) << 2;
    QTest::newRow("100x60 to 51x30: 1") << plain << rgb << QSize(51, 30) << 1;
    QTest::newRow("100x60 to 200x200: full size") << plain << rgb << QSize(200, 200) << 1;
    // A height of 0 sets no limit, so the width decides: 99 / 9 = 11, and ceil(100 / 11) is the 10
    // asked for.
    QTest::newRow("100x60 to 10x0: 11") << plain << rgb << QSize(10, 0) << 11;
    // With neither side limited, the block grows to the longer side, 100, and the whole picture
    // becomes one mean.
    QTest::newRow("100x60 to 0x0: one pixel") << plain << rgb << QSize(0, 0) << 100;
    // The height decides: min(99 / 6, 59 / 6) = min(16, 9) = 9, giving 12 x 7 pixels. The last
    // column has 100 - 11 x 9 = 1 source column left, the last row 60 - 6 x 9 = 6, and their means
    // must be taken over just those.
    QTest::newRow("100x60 to 7x7: 9, edge blocks of 1 and 6") << plain << rgb << QSize(7, 7) << 9;
    QTest::newRow("top-down 100x60 to 7x7") << fr::test::bmpFile(rgb, {.topDown = true}) << rgb << QSize(7, 7) << 9;
    QTest::newRow("32-bit 100x60 to 16x16") << fr::test::bmpFile(rgb, {.depth = 32}) << rgb << QSize(16, 16) << 3;
    const QImage rgba = fr::test::rgbaSample(QSize(100, 60));
    QTest::newRow("32-bit with alpha 100x60 to 16x16")
        << fr::test::bmpFile(rgba, {.depth = 32, .headerSize = 124, .compression = C::BitFields, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}})
        << fr::test::shownWithAlpha(rgba) << QSize(16, 16) << 3;
    // The means are taken of the colours, not of the palette indices, so the expected picture
    // starts from the indexed sample shown as RGB.
    QTest::newRow("4-bit 100x60 to 12x12") << fr::test::bmpFile(indexed, {.depth = 4}) << indexedShown << QSize(12, 12) << 5;
    QTest::newRow("rle8 100x60 to 12x12") << fr::test::bmpFile(indexed, {.depth = 8, .compression = C::RunLength}) << indexedShown
                                          << QSize(12, 12) << 5;
    // Here the width is the tighter side: min(99 / 29, 59 / 7) = min(3, 8) = 3.
    QTest::newRow("rle4 100x60 to 30x8") << fr::test::bmpFile(indexed, {.depth = 4, .compression = C::RunLength}) << indexedShown
                                         << QSize(30, 8) << 3;
}

void BmpTest::reduced()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, source);
    QFETCH(QSize, atLeast);
    QFETCH(int, factor);
    BmpOnDisk disk(bytes);
    const DecodeResult image = bmp::decode(disk.file(), atLeast, kDecodeBudgetBytes, nullptr);
    QVERIFY2(image, qPrintable(image.why()));
    FR_COMPARE_PICTURES(*image, fr::test::blockMeans(source, factor));
}

void BmpTest::budget()
{
    const QImage rgb = fr::test::rgbSample(QSize(100, 60));
    BmpOnDisk disk(fr::test::bmpFile(rgb));
    // Four bytes for each decoded pixel: 24,000 for this picture. One byte less must be refused,
    // with the budget named at the end of the reason.
    const qint64 full = 100 * 60 * 4;
    const DecodeResult refused = bmp::decode(disk.file(), QSize(), full - 1, nullptr);
    const QString why = refused.why();
    QVERIFY(!refused);
    QVERIFY2(why.startsWith("decoding takes ") && why.endsWith(QStringLiteral("beyond the budget of %1").arg(full - 1)), qPrintable(why));
    // Reduced by 3 to 34 x 20, it fits where the full picture does not.
    const DecodeResult reduced = bmp::decode(disk.file(), QSize(33, 20), full / 2, nullptr);
    QVERIFY2(reduced, qPrintable(reduced.why()));
    QCOMPARE(reduced->size(), QSize(34, 20));
    // Twice the picture's size leaves room for working memory, so the test does not fix the
    // smallest budget that passes.
    const DecodeResult whole = bmp::decode(disk.file(), QSize(), 2 * full, nullptr);
    QVERIFY2(whole, qPrintable(whole.why()));
}

namespace {

// A 1-bit picture of the given size whose rows are a sparse hole of zeros: index 0 everywhere.
std::shared_ptr<const PictureFile> sparseOneBit(const QTemporaryDir& dir, int width, int height)
{
    QImage one(1, 1, QImage::Format_Indexed8);
    one.setColorTable({qRgb(10, 200, 30), qRgb(0, 0, 0)});
    one.scanLine(0)[0] = 1;
    // Keeps the 14-byte file header, the 40-byte info header and two palette entries of 4 bytes,
    // 62 in all, and drops the single pixel's data.
    const QByteArray header = fr::test::bmpFile(one, {.depth = 1, .width = width, .height = height}).left(62);
    const QString path = dir.filePath(QStringLiteral("%1x%2.bmp").arg(width).arg(height));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header) != header.size())
        return nullptr;
    // Closing writes out what QFile has buffered, so the header is in the file before it is
    // lengthened and opened again.
    f.close();
    // BMP rows are padded to whole 32-bit words: 4,096 pixels of one bit take 128 words, or 512
    // bytes.
    const qint64 stride = (width + 31) / 32 * 4;
    // Lengthening a file with truncate adds bytes that read as zero, so each pixel has palette
    // index 0 without a row being written.
    if (::truncate(QFile::encodeName(path).constData(), header.size() + stride * height) != 0)
        return nullptr;
    Result<std::shared_ptr<const PictureFile>> opened = PictureFile::open(path);
    return opened ? std::move(*opened) : nullptr;
}

} // namespace

// Pictures beyond the budget are refused before anything is allocated; reduced for a frame, the
// same kind of picture decodes with the memory of the reduced picture and a row or two.
void BmpTest::largeSparsePictureReduced()
{
    // Declared before the pictures, so it is destroyed after them and the files are closed by the
    // time the folder is removed.
    QTemporaryDir dir;
    const auto huge = sparseOneBit(dir, 16384, 16384); // 32 MB on disk, 1 GiB decoded
    QVERIFY(huge);
    // The header alone is in order: the size is reported, and the refusal below comes from the
    // memory that decoding would take.
    const Result<QSize> hugeSize = bmp::readHeader(*huge);
    QVERIFY2(hugeSize, qPrintable(hugeSize.why()));
    QCOMPARE(*hugeSize, QSize(16384, 16384));
    const DecodeResult hugeWhole = bmp::decode(*huge, QSize(), kDecodeBudgetBytes, nullptr);
    QVERIFY(!hugeWhole);
    QVERIFY2(hugeWhole.why().startsWith("decoding takes "), qPrintable(hugeWhole.why()));

    const auto large = sparseOneBit(dir, 4096, 4096); // 64 MiB decoded
    QVERIFY(large);
    // 16 MiB: too little for the 64 MiB of the whole picture, plenty for the reduced 196 x 196 x 4
    // = 153,664 bytes.
    const qint64 budget = qint64(16) << 20;
    QVERIFY(!bmp::decode(*large, QSize(), budget, nullptr));
    const long before = fr::test::residentKib();
    const DecodeResult image = bmp::decode(*large, QSize(161, 193), budget, nullptr);
    QVERIFY2(image, qPrintable(image.why()));
    QCOMPARE(image->size(), QSize(196, 196)); // k = min(4095 / 160, 4095 / 192) = 21
    QCOMPARE(image->pixel(0, 0), qRgb(10, 200, 30));
    // The last block is a single pixel, as 4096 - 195 x 21 = 1. Its colour comes out right only if
    // the sum is divided by the pixels really in the block, not by 21 x 21.
    QCOMPARE(image->pixel(195, 195), qRgb(10, 200, 30));
    // Sanitizers keep memory of their own, which would count towards the resident size.
    if (!fr::test::underSanitizer())
        QVERIFY2(fr::test::residentKib() - before < 4 * 1024, "memory is the reduced picture and a row or two");
}

void BmpTest::cancelled_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One row for plain rows and one for run-length data, so that cancelling is tried on both
    // kinds of pixel data.
    const QImage indexed = fr::test::indexedSample(6, 6);
    QTest::newRow("rows") << fr::test::bmpFile(fr::test::rgbSample());
    QTest::newRow("run-length") << fr::test::bmpFile(indexed, {.depth = 8, .compression = BmpOptions::Compression::RunLength});
}

void BmpTest::cancelled()
{
    QFETCH(QByteArray, bytes);
    BmpOnDisk disk(bytes);
    // Raised before decoding starts, so the outcome does not depend on timing: decode has to look
    // at the flag at least once before it finishes.
    CancelFlag cancel{true};
    WorkMeter cancelled(&cancel);
    const DecodeResult stopped = bmp::decode(disk.file(), QSize(), kDecodeBudgetBytes, &cancelled);
    QVERIFY(!stopped);
    QCOMPARE(stopped.why(), QStringLiteral("cancelled"));
    // The same flag lowered, with a new meter on the same open file: the cancelled attempt must
    // leave nothing behind that spoils the next one.
    cancel = false;
    WorkMeter goesOn(&cancel);
    const DecodeResult image = bmp::decode(disk.file(), QSize(), kDecodeBudgetBytes, &goesOn);
    QVERIFY2(image, qPrintable(image.why()));
}

void BmpTest::sparseTailNeverRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("source");
    const QImage rgb = fr::test::rgbSample(QSize(640, 480));
    const QImage indexed = fr::test::indexedSample(6, 6, QSize(640, 480));
    const QImage indexedShown = fr::test::shownAsRgb(indexed);
    QTest::newRow("24-bit") << fr::test::bmpFile(rgb) << rgb;
    QTest::newRow("rle8") << fr::test::bmpFile(indexed, {.depth = 8, .compression = BmpOptions::Compression::RunLength})
                          << indexedShown;
    // With no end code to stop at, the decoder has to stop once the picture is full; otherwise it
    // would run on into the zeros appended below.
    QTest::newRow("rle8 without end of bitmap")
        << fr::test::bmpFile(indexed, {.depth = 8, .compression = BmpOptions::Compression::RunLength,
                                       .fault = BmpOptions::Fault::NoEndOfBitmap})
        << indexedShown;
}

void BmpTest::sparseTailNeverRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, source);
    QTemporaryDir dir;
    const QString path = dir.filePath("padded.bmp");
    {
        // The braces close the file, and so write out its buffer, before truncate lengthens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Appends 300 MiB that read as zeros, far more than the memory check at the end allows.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), bytes.size() + qint64(300) * 1024 * 1024), 0);
    const auto file = PictureFile::open(path);
    QVERIFY2(file, qPrintable(file.why()));
    const long before = fr::test::residentKib();
    // The first star unwraps the Result, the second the shared pointer inside it.
    const Result<QSize> size = bmp::readHeader(**file);
    QVERIFY2(size, qPrintable(size.why()));
    QCOMPARE(*size, source.size());
    const DecodeResult image = bmp::decode(**file, QSize(), kDecodeBudgetBytes, nullptr);
    QVERIFY2(image, qPrintable(image.why()));
    FR_COMPARE_PICTURES(*image, source);
    // The decoded picture takes 640 x 480 x 4 bytes, about 1.2 MiB, so 8 MiB leaves room for
    // buffers but not for the tail.
    if (!fr::test::underSanitizer())
        QVERIFY2(fr::test::residentKib() - before < 8 * 1024, "the tail is never read into memory");
}

// Decoders run on worker threads: four at once on one open file give the same picture.
void BmpTest::threads()
{
    const QImage rgb = fr::test::rgbSample(QSize(300, 200));
    BmpOnDisk disk(fr::test::bmpFile(rgb, {.depth = 32}));
    // Sized before the threads start and not resized after, so each worker writes its own element
    // without a lock.
    std::vector<QImage> images(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < images.size(); ++i)
        workers.emplace_back([&, i] {
            // Odd workers decode reduced, by min(299 / 29, 199 / 19) = 10, and even ones at full
            // size, so both kinds of decode share the file.
            const DecodeResult image = bmp::decode(disk.file(), i % 2 ? QSize(30, 20) : QSize(), kDecodeBudgetBytes, nullptr);
            // Qt Test's checks return from the function they stand in, which here would be the
            // worker's lambda. A failed decode leaves a null image instead, for the comparison
            // after the joins to find.
            if (image)
                images[i] = *image;
        });
    // The images may be read only once their workers have been joined.
    for (std::thread& t : workers)
        t.join();
    for (size_t i = 0; i < images.size(); ++i)
        FR_COMPARE_PICTURES(images[i], i % 2 ? fr::test::blockMeans(rgb, 10) : rgb);
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// at the end.
FR_TEST_MAIN(BmpTest)
#include "bmp_test.moc"
