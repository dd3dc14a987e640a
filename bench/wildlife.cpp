// One theme choice of the nature album, from the choice to the third frame painted, with three
// 4000 x 3000 photographs, against
//   (h) the same choice with the pictures decoded in this process, not in decoder processes,
//   (s) the same choice with one decode thread, the pictures decoded one after another,
//   (a) the same three decoded at full size and then smooth-scaled to their frames, and
//   (b) the JPEG library's own 1/8-scale decode of the same files on one core, the serial floor;
// with three 8000 x 6000 photographs, how long the window goes without answering an event
// while their decodes run; and, at 12, 48 and 96 megapixels, the same photographs made
// progressive (as `jpegtran -progressive` makes them) against the baseline files, on all cores
// and on one; and the same for 12-megapixel photographs of detailed color (Gaussian noise on
// every channel, as ImageMagick's `+noise Gaussian` adds it, 4:2:0, libjpeg's standard
// progression), whose color terms an eighth must decode.
// The first choice after the window shows (no picture before it, so the decoder processes start
// in it) is measured too, through decoder processes and in this process.
// Each run is a fresh process, so plug-ins, caches and the allocator start alike and the peak
// memory of one variant never hides in another's.
//   bench_wildlife [RUNS] [album]   (album: the choices alone, decoder processes against none)

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <formruntime/picture.h>
#include <frtest.h>
#include <jpegfiles.h>

#include "benchsupport.h"
#include "form1.h"
#include "photos.h"
#include "pictures/decoderprocess.h"

namespace {

QString folderOf(int row) { return QStringLiteral("фото/") + QString::fromUtf8(themeFolder(std::size_t(row))); }
QString photo(int row, int number) { return QStringLiteral("%1/%2.jpg").arg(folderOf(row)).arg(number); }

// Row 0 holds 4000 x 3000 photographs, row 1 8000 x 6000 ones, row 2 12000 x 8000 ones, row 3
// small ones to warm up on. The folder "progressive" beside them holds the same files made
// progressive.
constexpr int kPhotoRow = 0, kLargeRow = 1, kHugeRow = 2, kWarmRow = 3;
const std::array<QSize, 4> kRowSizes = {QSize(4000, 3000), QSize(8000, 6000), QSize(12000, 8000), QSize(64, 48)};
const QString kProgressive = QStringLiteral("progressive");
// Beside them, the folder "detailed" holds the 4000 x 3000 and warm-up photographs with noise in
// their colors, and its own "progressive" folder their progressive copies.
const QString kDetailed = QStringLiteral("detailed");

// The three frames' picture areas in pixels: the table's twips / 15, less the 1-pixel border.
const std::array<QSize, 3> kFrames = {QSize(159, 191), QSize(167, 191), QSize(159, 191)};

// Counts the paints of the three frames.
class FramePaints : public QObject {
public:
    explicit FramePaints(Form1& form)
    {
        for (const char* name : {"Image1", "Image2", "Image3"}) {
            QWidget* w = fr::test::widgetOf(form.image(name));
            m_frames.insert(w);
            w->installEventFilter(this);
        }
    }
    void reset() { m_painted.clear(); }
    bool allPainted() const { return m_painted.size() == m_frames.size(); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted.insert(o);
        return false;
    }

private:
    QSet<QObject*> m_frames, m_painted;
};

// The form, shown, its code and its first paints warmed up on small pictures (unless cold: shown
// and painted, with no picture before).
Form1& warmForm(bool cold = false)
{
    static Form1* form = [cold] {
        auto* made = new Form1;
        made->show();
        if (!cold) {
            made->listBox("List1").setListIndex(kWarmRow);
            fr::test::waitForPictures();
        }
        QCoreApplication::processEvents();
        return made;
    }();
    return *form;
}

// A choice of row, and the events processed until all three frames have painted its pictures.
double choose(int row)
{
    Form1& form = warmForm();
    FramePaints paints(form);
    QElapsedTimer timer;
    timer.start();
    form.listBox("List1").setListIndex(row);
    paints.reset(); // a paint during the handler shows no new picture yet
    // Waits as the program's event loop does, asleep until the next event.
    while (fr::test::decodesPending() || !paints.allPainted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(timer.nsecsElapsed()) / 1e6;
}

QImage fullThenScaledOne(const QString& file, QSize frame)
{
    return QImageReader(file).read().scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

// One measured run in this process; prints "milliseconds peak-growth-KiB", and for "answer"
// also the handler's own time and the longest gap between events. "choice" and "serial" choose
// the given row.
int runOne(const std::string& variant, const QString& folder, int row)
{
    QDir::setCurrent(folder);
    const QString warm = photo(kWarmRow, 1);
    const bool here = variant == "here" || variant == "first-here";
    if (here)
        fr::setDecodePlace(fr::DecodePlace::InProcess);
    if (variant == "choice" || variant == "serial" || variant == "answer" || variant == "here") {
        if (variant == "serial")
            fr::test::setDecodeThreads(1);
        warmForm();
    } else if (variant == "first" || variant == "first-here") {
        warmForm(true);
    } else if (variant == "full") {
        fullThenScaledOne(warm, kFrames[0]);
    } else if (variant == "eighth") {
        eighthOne(warm);
    } else {
        return 2;
    }
    bench::resetPeak();
    const long before = bench::statusKib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    double ms = 0;
    if (variant == "choice" || variant == "serial" || variant == "here" || variant == "first" || variant == "first-here") {
        ms = choose(row);
    } else if (variant == "answer") {
        // The longest the window went without answering an event.
        const fr::test::LongestGap gap;
        QElapsedTimer handler;
        handler.start();
        Form1& form = warmForm();
        FramePaints paints(form);
        form.listBox("List1").setListIndex(kLargeRow);
        const double handlerMs = double(handler.nsecsElapsed()) / 1e6;
        paints.reset();
        while (fr::test::decodesPending() || !paints.allPainted())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%.3f %ld %.3f %.3f\n", ms, bench::statusKib("VmHWM") - before, handlerMs, gap.ms());
        return 0;
    } else if (variant == "full") {
        std::vector<QImage> shown;
        for (int i = 0; i < 3; ++i)
            shown.push_back(fullThenScaledOne(photo(kPhotoRow, i + 1), kFrames[size_t(i)]));
        ms = double(timer.nsecsElapsed()) / 1e6;
    } else {
        std::vector<std::vector<unsigned char>> shown;
        for (int i = 1; i <= 3; ++i)
            shown.push_back(eighthOne(photo(kPhotoRow, i)));
        ms = double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("%.3f %ld\n", ms, bench::statusKib("VmHWM") - before);
    return 0;
}

// The three photographs of each row, baseline at quality 90, and their progressive copies.
bool drawPhotos(const QDir& at)
{
    for (int row = 0; row < int(kRowSizes.size()); ++row) {
        at.mkpath(folderOf(row));
        at.mkpath(kProgressive + '/' + folderOf(row));
        for (int i = 1; i <= 3; ++i) {
            const QByteArray baseline = fr::test::encoded(photos::draw(row, i, kRowSizes[size_t(row)]), "JPEG", 90);
            for (const auto& [name, bytes] :
                {std::pair{photo(row, i), baseline}, std::pair{kProgressive + '/' + photo(row, i), fr::test::progressiveCopy(baseline)}}) {
                QFile f(at.filePath(name));
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                    return false;
            }
        }
    }
    // Noise of a standard deviation of 20 levels on each channel apart, as ImageMagick's
    // `+noise Gaussian` adds to a mid grey.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0F, 20.0F);
    for (int row : {kPhotoRow, kWarmRow}) {
        at.mkpath(kDetailed + '/' + folderOf(row));
        at.mkpath(kDetailed + '/' + kProgressive + '/' + folderOf(row));
        for (int i = 1; i <= 3; ++i) {
            QImage image = photos::draw(row, i, kRowSizes[size_t(row)]);
            for (int y = 0; y < image.height(); ++y) {
                auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const auto channel = [&](int v) { return std::clamp(int(float(v) + noise(random) + 0.5F), 0, 255); };
                    px[x] = qRgb(channel(qRed(px[x])), channel(qGreen(px[x])), channel(qBlue(px[x])));
                }
            }
            const QByteArray baseline = fr::test::encoded(image, "JPEG", 90);
            for (const auto& [name, bytes] : {std::pair{kDetailed + '/' + photo(row, i), baseline},
                     std::pair{kDetailed + '/' + kProgressive + '/' + photo(row, i), fr::test::progressiveCopy(baseline)}}) {
                QFile f(at.filePath(name));
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                    return false;
            }
        }
    }
    return true;
}

// The photographs, the runs of every variant in turn, and the report.
int plan(const QStringList& arguments)
{
    const int runs = bench::runsAsked(arguments, 7);
    QTemporaryDir dir;
    const QDir at(dir.path());
    std::printf("Drawing three photographs each of 4000 x 3000, 8000 x 6000 and 12000 x 8000, three of 4000 x 3000 in detailed "
                "color, and their progressive copies ...\n");
    if (!drawPhotos(at))
        return 1;

    // A run: its variant, its folder (the baseline files or their progressive copies) and its row.
    struct Run {
        std::string key, variant;
        QString folder;
        int row;
    };
    std::vector<Run> plan = {{"choice", "choice", dir.path(), kPhotoRow}, {"here", "here", dir.path(), kPhotoRow},
        {"first", "first", dir.path(), kPhotoRow}, {"first-here", "first-here", dir.path(), kPhotoRow},
        {"p-here", "here", at.filePath(kProgressive), kPhotoRow}};
    const bool albumOnly = arguments.contains(QStringLiteral("album"));
    if (!albumOnly) {
        plan.insert(plan.end(),
            {{"serial", "serial", dir.path(), kPhotoRow}, {"full", "full", dir.path(), kPhotoRow},
                {"eighth", "eighth", dir.path(), kPhotoRow}, {"answer", "answer", dir.path(), kLargeRow}});
    }
    if (albumOnly)
        plan.push_back({"p-choice0", "choice", at.filePath(kProgressive), kPhotoRow});
    for (int row : {kPhotoRow, kLargeRow, kHugeRow}) {
        if (albumOnly)
            break;
        for (const char* variant : {"choice", "serial"}) {
            for (bool progressive : {false, true}) {
                plan.push_back({std::string(progressive ? "p-" : "b-") + variant + std::to_string(row), variant,
                    progressive ? at.filePath(kProgressive) : dir.path(), row});
            }
        }
    }
    for (const char* variant : {"choice", "serial"}) {
        for (bool progressive : {false, true}) {
            if (albumOnly)
                break;
            plan.push_back({std::string(progressive ? "p-" : "b-") + variant + "-detailed", variant,
                at.filePath(progressive ? kDetailed + '/' + kProgressive : kDetailed), kPhotoRow});
        }
    }
    std::map<std::string, std::vector<double>> ms, kib, handler, gap;
    for (int r = 0; r < runs; ++r) {
        for (const Run& run : plan) {
            const auto numbers = bench::runChild({"--run", QString::fromStdString(run.variant), run.folder, QString::number(run.row)});
            if (!numbers || numbers->size() < 2)
                return 1;
            ms[run.key].push_back((*numbers)[0]);
            kib[run.key].push_back((*numbers)[1]);
            if (run.variant == "answer" && numbers->size() == 4) {
                handler[run.key].push_back((*numbers)[2]);
                gap[run.key].push_back((*numbers)[3]);
            }
        }
    }

    const int cores = QThread::idealThreadCount(), threads = fr::test::decodeThreads();
    std::printf("\n%d cores, %d decode threads; median of %d runs   time (ms)   peak growth (KiB)\n", cores, threads, runs);
    auto m = [&](const std::string& name) { return bench::median(ms[name]); };
    const std::map<std::string, const char*> albumLabels = {{"choice", "theme choice, 4000 x 3000"},
        {"here", "(h) the same, in this process"}, {"first", "first choice after the start"}, {"first-here", "the same, in this process"}};
    for (const char* name : {"choice", "here", "first", "first-here"})
        std::printf("  %-34s %10.2f %14.0f\n", albumLabels.at(name), m(name), bench::median(kib[name]));
    const double processRatio = m("choice") / m("here");
    std::printf("\n  choice / (h)   = %5.2f x   target <= 1.1   %s\n", processRatio, processRatio <= 1.1 ? "met" : "MISSED");
    std::printf("  first choice, decoder processes / in this process = %5.2f x\n", m("first") / m("first-here"));
    // Progressive copies: in this process the scans an eighth does not use are checked on another
    // decode thread; a decoder process, which starts no thread, does both parts itself.
    std::printf("  progressive copies, decoder processes / in this process = %.2f ms / %.2f ms = %5.2f x\n", m("p-choice0"), m("p-here"),
        m("p-choice0") / m("p-here"));
    if (albumOnly)
        return 0;
    const std::array<std::string, 5> names = {"choice", "serial", "full", "eighth", "answer"};
    const std::map<std::string, const char*> labels = {{"choice", "theme choice, 4000 x 3000"},
        {"serial", "(s) the same, one decode thread"}, {"full", "(a) full decode + scale"}, {"eighth", "(b) libjpeg 1/8, one core"},
        {"answer", "theme choice, 8000 x 6000"}};
    std::printf("\n");
    for (const std::string& name : names)
        std::printf("  %-34s %10.2f %14.0f\n", labels.at(name), bench::median(ms[name]), bench::median(kib[name]));
    auto mib = [&](const std::string& name) { return bench::median(kib[name]) / 1024; };
    const double floorRatio = m("choice") / m("eighth");
    const double floorTarget = cores >= 3 ? 0.5 : 1.1;
    const double speedup = m("full") / m("choice");
    const double memoryOver = bench::median(kib["choice"]) - bench::median(kib["serial"]);
    // One frame-sized decode: the largest frame's 1/8-scale picture of 4000 x 3000, 4 bytes a pixel.
    const double frameDecodeKib = 500.0 * 375 * 4 / 1024;
    const double handlerMs = bench::median(handler["answer"]), gapMs = bench::median(gap["answer"]);
    std::printf(
        "\n  choice / (b)   = %5.2f x   target <= %.1f   %s\n", floorRatio, floorTarget, floorRatio <= floorTarget ? "met" : "MISSED");
    std::printf("  choice / (s)   = %5.2f x\n", m("choice") / m("serial"));
    std::printf("  (a) / choice   = %5.2f x   target >= 2    %s\n", speedup, speedup >= 2 ? "met" : "MISSED");
    std::printf("  memory - (s)   = %5.0f KiB  target <= %d x %.0f KiB (a frame-sized decode a thread)  %s\n", memoryOver, threads,
        frameDecodeKib, memoryOver <= threads * frameDecodeKib ? "met" : "MISSED");
    std::printf("  8000 x 6000: the handler returns in %.2f ms; the longest the window goes without answering is "
                "%.2f ms   target <= 50  %s\n",
        handlerMs, gapMs, std::max(handlerMs, gapMs) <= 50 ? "met" : "MISSED");

    std::printf("\nProgressive against baseline, three photographs a choice   time (ms), peak growth (MiB)\n");
    std::printf("  %-22s %20s %20s %9s %12s\n", "photographs", "baseline", "progressive", "ratio", "peak over");
    for (int row : {kPhotoRow, kLargeRow, kHugeRow}) {
        const QSize size = kRowSizes[size_t(row)];
        const int mp = int(qint64(size.width()) * size.height() / 1000000);
        const std::string b = "b-choice" + std::to_string(row), p = "p-choice" + std::to_string(row);
        const double ratio = m(p) / m(b), over = mib(p) - mib(b);
        std::printf("  %3d MP, all cores       %9.1f ms %6.0f MiB %9.1f ms %6.0f MiB %7.2f x %8.0f MiB   "
                    "target <= 1.2 x, <= 64 MiB  %s\n",
            mp, m(b), mib(b), m(p), mib(p), ratio, over, ratio <= 1.2 && over <= 64 ? "met" : "MISSED");
    }
    {
        const std::string b = "b-choice-detailed", p = "p-choice-detailed";
        const double ratio = m(p) / m(b), over = mib(p) - mib(b);
        std::printf("   12 MP detailed color %9.1f ms %6.0f MiB %9.1f ms %6.0f MiB %7.2f x %8.0f MiB   "
                    "target <= 1.2 x, <= 64 MiB  %s\n",
            m(b), mib(b), m(p), mib(p), ratio, over, ratio <= 1.2 && over <= 64 ? "met" : "MISSED");
    }
    for (int row : {kPhotoRow, kLargeRow, kHugeRow}) {
        const QSize size = kRowSizes[size_t(row)];
        const double megapixels = 3.0 * size.width() * size.height() / 1e6;
        const std::string b = "b-serial" + std::to_string(row), p = "p-serial" + std::to_string(row);
        std::printf("  %3d MP, one core        %9.2f ms/MP       %9.2f ms/MP       %7.2f x\n", int(megapixels / 3), m(b) / megapixels,
            m(p) / megapixels, m(p) / m(b));
    }
    {
        const double megapixels = 3.0 * 12;
        const std::string b = "b-serial-detailed", p = "p-serial-detailed";
        std::printf(
            "   12 MP detailed, one core %6.2f ms/MP       %9.2f ms/MP       %7.2f x\n", m(b) / megapixels, m(p) / megapixels, m(p) / m(b));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::childProcessMain(
        argc, argv, 3, [](const QStringList& run) { return runOne(run[0].toStdString(), run[1], run[2].toInt()); }, plan);
}
