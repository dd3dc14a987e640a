// Times the BMP decoder on a 4000 x 3000 picture, at full size and reduced for a 161 x 193
// frame, against Qt's own BMP reader on the same file (the baseline), in one run, taking turns.
//   bench_bmp [RUNS]

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <bmpfiles.h>

#include "benchsupport.h"

#include "pictures/bmpcodec.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and max makes that one run, so the medians below
    // have values.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        fr::test::BmpOptions options;
    };
    const Case cases[] = {{"24-bit", {}}, {"32-bit", {.depth = 32}}};
    const QImage source = fr::test::rgbSample(QSize(4000, 3000));
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("%1.bmp").arg(c.name));
        {
            // The inner block closes the file, which writes out what QFile still buffers, before
            // PictureFile opens the same path.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(fr::test::bmpFile(source, c.options)) <= 0)
                return 1;
        }
        const auto opened = fr::PictureFile::open(path);
        if (!opened)
            return 1;
        const fr::PictureFile& file = **opened;
        QString why;
        std::vector<double> qt, full, reduced;
        for (int i = 0; i < runs; ++i) {
            // The reader is built inside the timed work, so each round pays for opening the file
            // again, while ours decodes from the file opened once above.
            bool ok = bench::timed(qt, [&] { return !QImageReader(path, "bmp").read().isNull(); });
            const auto decodes = [&](QSize atLeast) {
                const fr::DecodeResult image = fr::bmp::decode(file, atLeast, fr::kDecodeBudgetBytes, nullptr);
                why = image.why();
                return image.ok();
            };
            // A null size asks for no reduction. &= does not short-circuit, so all three are timed
            // in a round even after a failure.
            ok &= bench::timed(full, [&] { return decodes(QSize()); });
            ok &= bench::timed(reduced, [&] { return decodes(QSize(161, 193)); });
            if (!ok) {
                std::fprintf(stderr, "bench_bmp: %s\n", qPrintable(why));
                return 1;
            }
        }
        const double q = bench::median(qt), f = bench::median(full), r = bench::median(reduced);
        // The reduced size is fixed text, not taken from the image: a fifteenth of 4000 x 3000 is
        // 267 x 200, which still covers 161 x 193, while a sixteenth would have only 187.5 rows.
        std::printf("%s 4000 x 3000, median of %d: Qt's reader %.1f ms; ours at full size %.1f ms (%.2f of Qt's), "
                    "reduced to 267 x 200 %.1f ms (%.2f of Qt's)\n",
            c.name, runs, q, f, f / q, r, r / q);
    }
    return 0;
}
