// What a unit of the work budget costs, format by format: photographs as cameras, editors and
// Qt's writers save them, and the kinds of file that cost a decoder the most for their pixels,
// each decoded at its own size and stretched into a 161 x 193 frame through the runtime, its
// processor time against the units its meter counted. The prices in pictures/budget.h come from
// here: a picture normally written takes no more than kNsPerUnit a unit, so that what the budget
// admits of it is what it costs; one that takes more is stopped by the time it takes.
//   bench_units [RUNS] [FILE...]   (FILEs are measured too)
//   bench_units --costliest DIR   writes into DIR, for bench_hostile, the costliest picture of
//                                 each format that the budgets admit

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <giffiles.h>
#include <jpegfiles.h>
#include <qtfiles.h>

#include "benchsupport.h"
#include "photos.h"
#include "pictures/picturedata.h"

namespace {

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QByteArray written(const QImage& image, const char* format, int quality = -1, int compression = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    writer.write(image);
    return bytes;
}

// Every pixel a color of its own: what no coder can make smaller.
QImage noise(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
    if (format == QImage::Format_RGB32)
        for (int y = 0; y < image.height(); ++y) {
            auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                p[x] |= 0xFF000000;
        }
    return image;
}

QImage withAlpha(QImage image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            p[x] = (p[x] & 0xFFFFFF) | uint((x + y) % 256) << 24;
    }
    return image;
}

// An ASCII PPM, as some tools write one: a number for each sample.
QByteArray asciiPpm(const QImage& image)
{
    QByteArray f = QByteArray("P3\n") + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + "\n255\n";
    for (int y = 0; y < image.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            f += QByteArray::number(qRed(p[x])) + ' ' + QByteArray::number(qGreen(p[x])) + ' ' + QByteArray::number(qBlue(p[x])) + '\n';
    }
    return f;
}

// A 1 x 1 GIF whose stream is clear codes, 3 bits each, for `bytes` bytes: codes that stand for no
// pixel at all.
QByteArray clearCodesGif(qint64 bytes)
{
    QByteArray f("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    f += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    f += QByteArray(",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02", 11);
    const QByteArray block = QByteArray(1, char(255)) + QByteArray("\x24\x49\x92", 3).repeated(85);
    return f + block.repeated(qsizetype(bytes / 255)) + QByteArray("\x00;", 2);
}

struct Case {
    QString name;
    QByteArray bytes;
};

void measure(const Case& c, const QTemporaryDir& dir, int runs)
{
    const QString path = dir.filePath(QStringLiteral("picture"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(c.bytes) != c.bytes.size())
            return;
    }
    const auto data = fr::PictureData::read(path, "picture");
    if (!data) {
        std::printf("%-44s refused from its header: %s\n", qPrintable(c.name), qPrintable(data.why()));
        return;
    }
    const QSize size = data->size();
    for (const bool stretched : {false, true}) {
        double best = 1e12;
        qint64 units = 0;
        QString why;
        for (int i = 0; i < runs; ++i) {
            fr::WorkMeter meter;
            const double before = threadMs();
            const fr::DecodeResult image = stretched ? data->decodeFittingHere(QSize(161, 193), &meter) : data->decodeFullHere(&meter);
            best = std::min(best, threadMs() - before);
            units = meter.spent();
            why = image.why();
        }
        std::printf("%-44s %5.1f MP %6.1f MB %-9s %8.1f ms %10lld units %6.1f ns/unit %6.1f ns/pixel%s%s\n", qPrintable(c.name),
            double(size.width()) * size.height() / 1e6, double(c.bytes.size()) / 1e6, stretched ? "stretched" : "own size", best, units,
            units > 0 ? best * 1e6 / double(units) : 0.0, best * 1e6 / (double(size.width()) * size.height()),
            why.isEmpty() ? "" : "  refused: ", qPrintable(why));
        std::fflush(stdout);
    }
}

// The costliest picture of each format within the budgets: each as large, and as hard to
// decode for its size, as the work and memory budgets (and for Qt's formats the 64 MiB a file
// may take) admit, as far as this bench knows how to make one.
int writeCostliest(const QString& folder)
{
    const QSize ninetySix(11328, 8512), fortyEight(8000, 6000);
    const std::vector<Case> cases = {
        // libjpeg's arithmetic decoder at some 6 us a block: 300,000 blocks, about 1.8 s.
        {"jpeg_arithmetic_large_terms_4400.jpg", fr::test::jpegOfLargeTerms(4400, 4400)},
        {"png_rgba_96mp.png", written(withAlpha(photos::draw(1, 2, ninetySix, 24)), "PNG")},
        {"bmp_24_96mp.bmp", written(photos::draw(1, 2, ninetySix), "BMP")},
        {"gif_noise_48mp.gif", fr::test::gifFile(noise(fortyEight).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither))},
        {"tiff_lzw_60mp.tif", written(photos::draw(1, 2, QSize(9000, 6700)), "TIFF", -1, 1)},
        {"webp_noise_44mp.webp", written(noise(QSize(7660, 5740)), "WEBP", 90)},
        {"ppm_ascii_64mib.ppm", asciiPpm(photos::draw(1, 2, QSize(2900, 2200), 24))},
    };
    for (const Case& c : cases) {
        QFile f(QDir(folder).filePath(c.name));
        if (!f.open(QIODevice::WriteOnly) || f.write(c.bytes) != c.bytes.size())
            return 1;
        std::printf("%s: %.1f MB\n", qPrintable(f.fileName()), double(c.bytes.size()) / 1e6);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--costliest"))
        return writeCostliest(arguments[1]);
    bool counted = false;
    const int asked = arguments.isEmpty() ? 0 : arguments.first().toInt(&counted);
    const int runs = counted ? std::max(1, asked) : 3;
    if (counted)
        arguments.removeFirst();
    QTemporaryDir dir;
    const QSize twelve(4000, 3000);
    const QImage photo = photos::draw(1, 2, twelve);
    const QImage grainy = photos::draw(1, 2, twelve, 24);
    const QImage rough = noise(twelve);
    const QByteArray jpeg = written(photo, "JPEG", 90), grainyJpeg = written(grainy, "JPEG", 90);
    std::vector<Case> cases = {
        {"JPEG baseline, 4:2:0, q90", jpeg},
        {"JPEG baseline, grainy", grainyJpeg},
        {"JPEG progressive", fr::test::progressiveCopy(jpeg)},
        {"JPEG progressive, grainy", fr::test::progressiveCopy(grainyJpeg)},
        {"JPEG arithmetic", fr::test::arithmeticCopy(jpeg, false)},
        {"JPEG arithmetic, grainy", fr::test::arithmeticCopy(grainyJpeg, false)},
        {"JPEG arithmetic progressive, grainy", fr::test::arithmeticCopy(grainyJpeg, true)},
        {"JPEG baseline, noise, q100", written(rough, "JPEG", 100)},
        {"PNG RGB", written(photo, "PNG")},
        {"PNG RGB, noise", written(rough, "PNG")},
        {"PNG RGBA", written(withAlpha(photo), "PNG")},
        {"PNG RGBA, noise", written(noise(twelve, QImage::Format_ARGB32), "PNG")},
        {"PNG RGBA 16-bit", written(withAlpha(photo).convertToFormat(QImage::Format_RGBA64), "PNG")},
        {"PNG palette", written(photo.convertToFormat(QImage::Format_Indexed8), "PNG")},
        {"BMP 24-bit", written(photo, "BMP")},
        {"GIF", fr::test::gifFile(photo.convertToFormat(QImage::Format_Indexed8))},
        {"GIF, noise", fr::test::gifFile(rough.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither))},
        {"TIFF", written(photo, "TIFF")},
        {"TIFF LZW", written(photo, "TIFF", -1, 1)},
        {"TIFF LZW, noise", written(rough, "TIFF", -1, 1)},
        {"WebP q90", written(photo, "WEBP", 90)},
        {"WebP q100 (lossless)", written(photo, "WEBP", 100)},
        {"WebP lossless, noise", written(rough, "WEBP", 100)},
        {"WebP q90, noise", written(rough, "WEBP", 90)},
        {"PPM", written(photo, "PPM")},
        {"PPM ASCII", asciiPpm(photos::draw(1, 2, QSize(2000, 1500)))},
        {"GIF of 16 MB of clear codes", clearCodesGif(qint64(16) << 20)},
    };
    for (const QString& file : arguments) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            cases.push_back({QFileInfo(file).fileName(), f.readAll()});
    }
    for (const Case& c : cases)
        measure(c, dir, runs);
    return 0;
}
