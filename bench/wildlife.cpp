// Times one theme choice of the nature album with three 4000 x 3000 photographs, against
//   (a) the same three decoded at full size and then smooth-scaled to their frames, and
//   (b) the JPEG library's own 1/8-scale decode of the same files, the floor.
// Each run is a fresh process, so plug-ins, caches and the allocator start alike and the peak
// memory of one variant never hides in another's.
//   bench_wildlife [RUNS]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include <formruntime/picture.h>
#include <frtest.h>

#include "form1.h"
#include "photos.h"
#include "benchsupport.h"

namespace {

const QString kTheme = QStringLiteral("фото/") + QString::fromUtf8(themeFolder(0));
// The three frames' picture areas in pixels: the table's twips / 15, less the 1-pixel border.
const std::array<QSize, 3> kFrames = {QSize(159, 191), QSize(167, 191), QSize(159, 191)};



QString photo(int number) { return QStringLiteral("%1/%2.jpg").arg(kTheme).arg(number); }
const QString kWarmUp = QStringLiteral("warm.jpg");

Form1& form()
{
    static Form1* f = [] {
        auto* made = new Form1;
        made->show();
        return made;
    }();
    return *f;
}

void choice() { form().listBox("List1").setListIndex(0); }

QImage fullThenScaledOne(const QString& file, QSize frame)
{
    return QImageReader(file).read().scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void fullThenScaled()
{
    std::vector<QImage> shown;
    for (int i = 0; i < 3; ++i)
        shown.push_back(fullThenScaledOne(photo(i + 1), kFrames[i]));
}

std::vector<unsigned char> eighthOne(const QString& path)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        std::exit(3);
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    std::vector<unsigned char> pixels(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return pixels;
}

void libjpegEighth()
{
    std::vector<std::vector<unsigned char>> shown;
    for (int i = 1; i <= 3; ++i)
        shown.push_back(eighthOne(photo(i)));
}

// Loads each variant's code and, for the choice, the window's first paint, on a picture too
// small to leave memory behind for the measured run to reuse.
void warmUp(const std::string& variant)
{
    if (variant == "choice")
        form().image("Image1").setPicture(fr::LoadPicture(kWarmUp.toStdString()));
    else if (variant == "full")
        fullThenScaledOne(kWarmUp, kFrames[0]);
    else
        eighthOne(kWarmUp);
}

// One measured run in this process; prints "milliseconds peak-growth-kB".
int runOne(const std::string& variant, const QString& folder)
{
    QDir::setCurrent(folder);
    const std::map<std::string, void (*)()> variants = {
        {"choice", choice}, {"full", fullThenScaled}, {"eighth", libjpegEighth}};
    const auto it = variants.find(variant);
    if (it == variants.end())
        return 2;
    warmUp(variant);
    bench::resetPeak();
    const long before = bench::statusKib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    it->second();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const long peak = bench::statusKib("VmHWM");
    std::printf("%.3f %ld\n", ms, peak - before);
    return 0;
}


} // namespace

int main(int argc, char** argv)
{
    fr::test::useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runOne(argv[2], QString::fromLocal8Bit(argv[3]));

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kTheme);
    std::printf("Drawing three 4000 x 3000 photographs ...\n");
    for (int i = 1; i <= 3; ++i) {
        const QString file = QDir(dir.path()).filePath(photo(i));
        if (!photos::draw(0, i, QSize(4000, 3000)).save(file, "JPEG", 90))
            return 1;
        std::printf("  %s: %lld kB\n", qPrintable(photo(i)), QFile(file).size() / 1024);
    }
    photos::draw(0, 1, QSize(64, 48)).save(QDir(dir.path()).filePath(kWarmUp), "JPEG", 90);

    const std::array<std::string, 3> names = {"choice", "full", "eighth"};
    std::map<std::string, std::vector<double>> ms, kb;
    for (int r = 0; r < runs; ++r) {
        for (const std::string& name : names) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--run"), QString::fromStdString(name), dir.path()});
            if (!child.waitForFinished(120000) || child.exitCode() != 0) {
                std::fprintf(stderr, "run %s failed: %s\n", name.c_str(), child.readAllStandardError().constData());
                return 1;
            }
            double t = 0;
            long k = 0;
            if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %ld", &t, &k) != 2)
                return 1;
            ms[name].push_back(t);
            kb[name].push_back(double(k));
        }
    }

    std::printf("\nmedian of %d runs          time (ms)   peak growth (kB)\n", runs);
    const std::map<std::string, const char*> labels = {
        {"choice", "theme choice"}, {"full", "(a) full decode + scale"}, {"eighth", "(b) libjpeg 1/8 decode"}};
    for (const std::string& name : names)
        std::printf("  %-24s %10.2f %14.0f\n", labels.at(name), bench::median(ms[name]), bench::median(kb[name]));
    const double speedup = bench::median(ms["full"]) / bench::median(ms["choice"]);
    const double floorRatio = bench::median(ms["choice"]) / bench::median(ms["eighth"]);
    const double memRatio = bench::median(kb["choice"]) / bench::median(kb["full"]);
    std::printf("\n  (a) / choice   = %5.2f x   target >= 2    %s\n", speedup, speedup >= 2 ? "met" : "MISSED");
    std::printf("  choice / (b)   = %5.2f x   target <= 1.2  %s\n", floorRatio, floorRatio <= 1.2 ? "met" : "MISSED");
    std::printf("  memory / (a)   = %5.2f     target < 0.33  %s\n", memRatio, memRatio < 1.0 / 3 ? "met" : "MISSED");
    return 0;
}
