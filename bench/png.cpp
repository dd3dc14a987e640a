// Times the PNG decoder on photographs of three sizes and three kinds (RGB, RGBA, an 8-bit
// palette), at full size and reduced for a 161 x 193 frame, against Qt's own PNG reader on the
// same file (the baseline) and against what the runtime did before it decoded PNGs itself (Qt's
// reader, then the conversion to the runtime's 32-bit formats), in one run, taking turns.
//   bench_png [RUNS]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "benchsupport.h"
#include "photos.h"
#include "pictures/pixels.h"
#include "pictures/pngcodec.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QSize sizes[] = {{640, 480}, {2000, 1500}, {6000, 4000}};
    const char* kinds[] = {"RGB", "RGBA", "palette"};
    for (const QSize size : sizes) {
        const QImage photo = photos::draw(1, 2, size);
        for (const char* kind : kinds) {
            QImage image = photo;
            if (kind == kinds[1]) {
                image = photo.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < image.height(); ++y) {
                    auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x)
                        p[x] = (p[x] & 0xFFFFFF) | uint((x + y) % 256) << 24;
                }
            } else if (kind == kinds[2]) {
                image = photo.convertToFormat(QImage::Format_Indexed8);
            }
            const QString path = dir.filePath(QStringLiteral("%1-%2.png").arg(kind).arg(size.width()));
            if (!image.save(path, "PNG"))
                return 1;
            const auto opened = fr::PictureFile::open(path);
            if (!opened)
                return 1;
            const fr::PictureFile& file = **opened;
            QString why;
            std::vector<double> qt, before, full, reduced;
            const auto ours = [&](QSize atLeast) {
                fr::WorkMeter meter;
                const fr::DecodeResult decoded = fr::png::decode(file, atLeast, fr::kDecodeBudgetBytes, meter);
                why = decoded.why();
                return decoded.ok();
            };
            for (int i = 0; i < runs; ++i) {
                bool ok = bench::timed(qt, [&] { return !QImageReader(path, "png").read().isNull(); });
                ok &= bench::timed(before, [&] { return !fr::pixels::showable(QImageReader(path, "png").read()).isNull(); });
                ok &= bench::timed(full, [&] { return ours(QSize()); });
                ok &= bench::timed(reduced, [&] { return ours(QSize(161, 193)); });
                if (!ok) {
                    std::fprintf(stderr, "bench_png: %s\n", qPrintable(why));
                    return 1;
                }
            }
            const double q = bench::median(qt), b = bench::median(before), f = bench::median(full), r = bench::median(reduced);
            std::printf("%-7s %4d x %4d (%5.1f MB), median of %d: Qt's reader %7.1f ms; Qt's and the conversion %7.1f ms (%.2f); "
                        "ours %7.1f ms (%.2f of Qt's, %.2f of before), reduced for the frame %7.1f ms (%.2f of Qt's)\n",
                kind, size.width(), size.height(), double(QFile(path).size()) / 1e6, runs, q, b, b / q, f, f / q, f / b, r, r / q);
            std::fflush(stdout);
        }
    }
    return 0;
}
