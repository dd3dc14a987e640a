// Memory and time of showing a picture followed by 300 MB of padding, against the same picture
// without it: the reader takes the picture's bytes and stops, so both should cost the same.
// Each run is a fresh process; the two take turns.
//   bench_padded [RUNS]

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <formruntime/form.h>
#include <formruntime/picture.h>
#include <frtest.h>

#include "benchsupport.h"
#include "photos.h"

namespace {

// The sizes are in twips, 15 to the pixel: 2415 / 15 = 161 and 2895 / 15 = 193, the frame that
// plan's heading names.
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 3000, 3000, {}, {}, -1},
    {"Image1", fr::Kind::Image, "", 0, 0, 2415, 2895, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
};

// One measured run; prints "milliseconds peak-growth-KiB".
int runOne(const QString& folder, const QString& file)
{
    // Both pictures are then named relative to folder, such as warm.jpg.
    QDir::setCurrent(folder);
    fr::Form form(kLayout);
    fr::Image& image = form.image("Image1");
    // Showing a small picture first puts the one-time costs of the first load and decode outside
    // the measurement.
    image.setPicture(fr::LoadPicture("warm.jpg"));
    fr::test::waitForPictures();
    // The peak is reset only once the warm picture is done, and before is read next, so that VmHWM
    // less before is what the second picture adds at its highest, including memory already given
    // back by the time it is read.
    bench::resetPeak();
    const long before = bench::statusKib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    image.setPicture(fr::LoadPicture(file.toStdString()));
    if (!fr::test::waitForPictures() || image.picture().isNone())
        return 1;
    std::printf("%.3f %ld\n", double(timer.nsecsElapsed()) / 1e6, bench::statusKib("VmHWM") - before);
    return 0;
}

// The files, and runs of each in turn.
int plan(const QStringList& arguments)
{
    const int runs = bench::runsAsked(arguments, 7);
    QTemporaryDir dir;
    const QDir at(dir.path());
    const QImage photo = photos::draw(0, 1, QSize(4000, 3000));
    if (!photo.save(at.filePath("plain.jpg"), "JPEG", 90) || !photo.scaled(1600, 1200).save(at.filePath("plain.bmp"), "BMP")
        || !photos::draw(0, 1, QSize(64, 48)).save(at.filePath("warm.jpg"), "JPEG", 90))
        return 1;
    for (const char* format : {"jpg", "bmp"}) {
        const QString plain = at.filePath(QStringLiteral("plain.%1").arg(format));
        const QString padded = at.filePath(QStringLiteral("padded.%1").arg(format));
        QFile::copy(plain, padded);
        QFile f(padded);
        // Growing the file leaves the picture's bytes as they were and appends 300 x 1,048,576 =
        // 314,572,800 zero bytes.
        if (!f.open(QIODevice::ReadWrite) || !f.resize(f.size() + (qint64(300) << 20)))
            return 1;
    }

    std::printf("showing a picture in a 161 x 193 frame, median of %d runs each\n\n", runs);
    std::printf("  %-34s %10s %16s\n", "", "time (ms)", "peak growth (KiB)");
    for (const char* format : {"jpg", "bmp"}) {
        std::map<std::string, std::vector<double>> ms, kib;
        for (int r = 0; r < runs; ++r) {
            for (const char* variant : {"plain", "padded"}) {
                // The child gets the folder and a bare file name, which are runOne's two
                // parameters; with --run that makes the three arguments childProcessMain looks
                // for.
                const auto numbers = bench::runChild({"--run", dir.path(), QStringLiteral("%1.%2").arg(variant, format)});
                if (!numbers || numbers->size() != 2)
                    return 1;
                ms[variant].push_back((*numbers)[0]);
                kib[variant].push_back((*numbers)[1]);
            }
        }
        const QString name = QString(format) == "jpg" ? "JPEG 4000 x 3000" : "BMP 1600 x 1200";
        for (const char* variant : {"plain", "padded"})
            std::printf("  %-34s %10.2f %16.0f\n", qPrintable(name + (QString(variant) == "plain" ? "" : " + 300 MB padding")),
                bench::median(ms[variant]), bench::median(kib[variant]));
        // Growth can come out as 0 KiB, so the divisor is held at 1 or more: padded 500 against
        // plain 0 prints 500.00.
        std::printf("  %-34s %10.2f %16.2f\n\n", "padded / plain", bench::median(ms["padded"]) / bench::median(ms["plain"]),
            bench::median(kib["padded"]) / std::max(1.0, bench::median(kib["plain"])));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // childProcessMain calls this only with exactly two arguments, so both indexes exist.
    const auto runAsked = [](const QStringList& run) { return runOne(run[0], run[1]); };
    return bench::childProcessMain(argc, argv, 2, runAsked, plan);
}
