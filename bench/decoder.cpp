// The same decodes in this process and through decoder processes, in the same run: three
// 4000 x 3000 photographs into the album's three frames, each on a thread of its own as the
// decode threads take them (and one after another on one thread); the first decode's cost with
// the decoder process's start in it, against the first decode in this process; and the decoder
// processes' memory, idle and at their peak.
// Each run is a fresh process (a decoder process is started in it), so that nothing warm of
// one variant helps another.
//   bench_decoder [RUNS]

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <frtest.h>

#include "benchsupport.h"
#include "photos.h"
#include "pictures/decoderprocess.h"
#include "pictures/picturedata.h"

namespace {

// The three frames' picture areas in pixels, as bench/wildlife.cpp has them.
const std::array<QSize, 3> kFrames = {QSize(159, 191), QSize(167, 191), QSize(159, 191)};
const QSize kPhoto(4000, 3000), kWarm(64, 48);

QString photo(const QString& folder, int number, bool warm = false)
{
    return QStringLiteral("%1/%2%3.jpg").arg(folder, warm ? QStringLiteral("warm") : QString()).arg(number);
}

// A field of a process's status, in KiB; -1 when it cannot be read.
long statusKibOf(int pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// The proportional share of a process's resident memory, in KiB: its own pages whole, those it
// shares (Qt's libraries, with the program) divided among their users. -1 where the system
// does not show it to us.
long pssKibOf(int pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    return -1;
}

fr::PictureData readPicture(const QString& path)
{
    fr::Result<fr::PictureData> data = fr::PictureData::read(path, path.toStdString());
    if (!data) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(data.why()));
        std::exit(3);
    }
    return std::move(*data);
}

bool decodeOne(fr::DecoderProcess& process, const fr::PictureData& data, QSize frame)
{
    fr::WorkMeter meter;
    const fr::DecodeResult image = fr::decodeIn(process, data, frame, meter);
    if (!image)
        std::fprintf(stderr, "%s\n", qPrintable(image.why()));
    return image.ok() && image->size() == frame;
}

// One measured run; prints its figures. variant: "parallel" or "serial" (the three photographs),
// or "first" (one photograph, nothing started before); place: "process" or "here".
int runOne(const std::string& variant, const std::string& place, const QString& folder)
{
    const fr::DecodePlace where = place == "process" ? fr::DecodePlace::Process : fr::DecodePlace::InProcess;
    std::vector<std::unique_ptr<fr::DecoderProcess>> processes;
    for (int i = 0; i < 3; ++i)
        processes.push_back(std::make_unique<fr::DecoderProcess>(where));
    std::vector<fr::PictureData> photos, warm;
    for (int i = 1; i <= 3; ++i) {
        photos.push_back(readPicture(photo(folder, i)));
        warm.push_back(readPicture(photo(folder, i, true)));
    }
    QElapsedTimer clock;
    if (variant == "first") {
        clock.start();
        const bool ok = decodeOne(*processes[0], photos[0], kFrames[0]);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The start alone, from nothing to ready, in a second process.
        fr::DecoderProcess another(where);
        clock.start();
        const bool ready = where == fr::DecodePlace::InProcess || another.waitReady(fr::kDecoderStartMs);
        std::printf("%.3f %.3f\n", ms, double(clock.nsecsElapsed()) / 1e6);
        return ok && ready ? 0 : 1;
    }
    // Each thread's process started and warmed on a small picture, as the album's first choice
    // leaves them; a decoder process belongs to the thread that uses it.
    const bool parallel = variant == "parallel";
    const int threads = parallel ? 3 : 1;
    std::vector<std::thread> workers;
    std::vector<int> ok(3, 1);
    std::atomic<int> warmed{0};
    std::atomic<bool> go{false};
    std::vector<double> done(3, 0);
    std::vector<long> peaks(3, 0);
    bench::resetPeak();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            fr::DecoderProcess& process = *processes[size_t(t)];
            ok[size_t(t)] = decodeOne(process, warm[size_t(t)], kFrames[size_t(t)]) ? 1 : 0;
            ++warmed;
            while (!go)
                std::this_thread::yield();
            for (int i = t; i < 3; i += threads)
                ok[size_t(i)] = ok[size_t(i)] && decodeOne(process, photos[size_t(i)], kFrames[size_t(i)]);
            done[size_t(t)] = double(clock.nsecsElapsed()) / 1e6;
            // Read before the thread ends, and its process with it.
            if (process.pid() > 0)
                peaks[size_t(t)] = statusKibOf(process.pid(), "VmHWM");
        });
    }
    while (warmed < threads)
        std::this_thread::yield();
    // The decoders' memory when idle and warm.
    long idleRss = 0, idlePss = 0;
    for (int t = 0; t < threads; ++t) {
        if (processes[size_t(t)]->pid() > 0) {
            idleRss += statusKibOf(processes[size_t(t)]->pid(), "VmRSS");
            idlePss += pssKibOf(processes[size_t(t)]->pid());
        }
    }
    const long before = bench::statusKib("VmRSS");
    clock.start();
    go = true;
    for (std::thread& w : workers)
        w.join();
    const double ms = *std::max_element(done.begin(), done.end());
    const long peak = std::accumulate(peaks.begin(), peaks.end(), 0L);
    if (std::count(ok.begin(), ok.end(), 1) != 3)
        return 1;
    std::printf("%.3f %ld %ld %ld %ld\n", ms, bench::statusKib("VmHWM") - before, idleRss, idlePss, peak);
    return 0;
}

bool drawPhotos(const QDir& at)
{
    for (int i = 1; i <= 3; ++i) {
        for (const bool warm : {false, true}) {
            const QByteArray bytes = fr::test::encoded(photos::draw(0, i, warm ? kWarm : kPhoto), "JPEG", 90);
            QFile f(photo(at.path(), i, warm));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return false;
        }
    }
    return true;
}

int plan(const QStringList& arguments)
{
    const int runs = bench::runsAsked(arguments, 9);
    QTemporaryDir dir;
    std::printf("Drawing three photographs of 4000 x 3000 ...\n");
    if (!drawPhotos(QDir(dir.path())))
        return 1;
    const std::vector<std::string> variants = {"parallel", "serial", "first"}, places = {"here", "process"};
    std::map<std::string, std::vector<double>> ms, growth, idleRss, idlePss, peak, start;
    for (int r = 0; r < runs; ++r) {
        for (const std::string& variant : variants) {
            for (const std::string& place : places) {
                const auto numbers = bench::runChild({"--run", QString::fromStdString(variant), QString::fromStdString(place), dir.path()});
                if (!numbers || numbers->empty())
                    return 1;
                const std::string key = variant + " " + place;
                ms[key].push_back((*numbers)[0]);
                if (numbers->size() == 2)
                    start[key].push_back((*numbers)[1]);
                if (numbers->size() == 5) {
                    growth[key].push_back((*numbers)[1]);
                    idleRss[key].push_back((*numbers)[2]);
                    idlePss[key].push_back((*numbers)[3]);
                    peak[key].push_back((*numbers)[4]);
                }
            }
        }
    }
    auto m = [&](const std::string& key) { return bench::median(ms[key]); };
    std::printf("\nmedian of %d runs, each a fresh process        in this process   decoder processes   ratio\n", runs);
    const std::map<std::string, const char*> labels = {{"parallel", "three photographs, three threads"},
        {"serial", "three photographs, one thread"}, {"first", "first decode (with the process's start)"}};
    for (const std::string& variant : variants) {
        const double here = m(variant + " here"), there = m(variant + " process");
        std::printf("  %-42s %10.2f ms %15.2f ms %9.2f x%s\n", labels.at(variant), here, there, there / here,
            variant == "parallel" ? (there / here <= 1.1 ? "   target <= 1.1  met" : "   target <= 1.1  MISSED") : "");
    }
    std::printf("  a decoder process's start alone, to ready: %.2f ms\n", bench::median(start["first process"]));
    std::printf("\ndecoder processes' memory (KiB)                 idle, warm        at their peak\n");
    for (const std::string& variant : {std::string("parallel"), std::string("serial")}) {
        const std::string key = variant + " process";
        std::printf("  %-42s RSS %8.0f, PSS %8.0f   %10.0f (VmHWM, all)\n", labels.at(variant), bench::median(idleRss[key]),
            bench::median(idlePss[key]), bench::median(peak[key]));
    }
    std::printf("  this process's peak growth during the choice: %.0f KiB here, %.0f KiB with decoder processes\n",
        bench::median(growth["parallel here"]), bench::median(growth["parallel process"]));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::childProcessMain(
        argc, argv, 3, [](const QStringList& run) { return runOne(run[0].toStdString(), run[1].toStdString(), run[2]); }, plan);
}
