// What a hostile picture costs: for each file, the CPU time of the whole process (every thread)
// from the write of the picture to its frame until it is shown or refused, the wall time, and
// the longest the window went without answering an event meanwhile (a timer due every
// millisecond; the write itself counts as a gap). Stretched into a 161 x 193 frame and at its
// own size, each with the decode threads there are and with none (a process limit that lets no
// thread start; needs root, to take an identity of its own). Each run is a fresh process, which
// decodes in itself, not in decoder processes: the decoders' work is what this measures, on this
// process's clock, and a limit that lets no thread start lets no decoder process start either.
//   bench_hostile [FILE...]   (default: the hostile-picture test's files, and files of fill)

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <formruntime/form.h>
#include <formruntime/picture.h>
#include <frtest.h>

#include "benchsupport.h"
#include "pictures/decoderprocess.h"

namespace {

constexpr int kTwips = 15;
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 400 * kTwips, 300 * kTwips, {}, {}, -1},
    {"Frame", fr::Kind::Image, "", 8 * kTwips, 8 * kTwips, 161 * kTwips, 193 * kTwips, {},
        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Own", fr::Kind::Image, "", 180 * kTwips, 8 * kTwips, 30 * kTwips, 30 * kTwips, {}, {}, -1},
};

double cpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

// With no thread to be had: an identity of its own, so that no other process counts, and room
// for this process alone.
bool takeAwayThreads()
{
    const uid_t uid = 40000 + uid_t(getpid() % 20000);
    const rlimit one{1, 1};
    return geteuid() == 0 && setgid(uid) == 0 && setuid(uid) == 0 && setrlimit(RLIMIT_NPROC, &one) == 0;
}

// One measured run; prints "cpu-ms wall-ms longest-gap-ms shown".
int runOne(const std::string& variant, const QString& file)
{
    const bool stretched = variant.rfind("stretched", 0) == 0;
    fr::setDecodePlace(fr::DecodePlace::InProcess);
    if (variant.find("nothread") != std::string::npos && !takeAwayThreads())
        return 77;
    fr::Form form(kLayout);
    form.show();
    fr::Image& image = form.image(stretched ? "Frame" : "Own");
    QCoreApplication::processEvents();

    const double cpuBefore = cpuMs();
    QElapsedTimer since;
    since.start();
    const fr::test::LongestGap gap;
    image.setPicture(fr::LoadPicture(file.toStdString()));
    while (fr::test::decodesPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double wall = double(since.nsecsElapsed()) / 1e6;
    const double cpu = cpuMs() - cpuBefore;
    std::printf("%.1f %.1f %.1f %d\n", cpu, wall, gap.ms(), image.picture().isNone() ? 0 : 1);
    fr::test::stopPictures();
    return 0;
}

// Files that begin like a JPEG (its start marker and a JFIF segment) and then hold 300 MB of fill.
QStringList fillFiles(const QDir& at)
{
    const qint64 fill = qint64(300) << 20;
    QStringList made;
    for (const char* kind : {"zeros", "ff", "text"}) {
        QFile f(at.filePath(QStringLiteral("fill_%1.jpg").arg(kind)));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        const QByteArray start("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        f.write(start);
        if (std::string(kind) == "zeros") {
            f.resize(start.size() + fill); // sparse
        } else {
            const QByteArray block(1 << 20, std::string(kind) == "ff" ? '\xFF' : 'x');
            for (qint64 done = 0; done < fill; done += block.size())
                f.write(block);
        }
        made << f.fileName();
    }
    return made;
}

// The files, each shown in every way in turn.
int plan(const QStringList& arguments)
{
    QStringList files = arguments;
    QTemporaryDir dir;
    if (files.isEmpty()) {
        for (const QFileInfo& f : QDir(FR_HOSTILE_PICTURES).entryInfoList(QDir::Files))
            files << f.filePath();
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)); // readable without root too
        files << fillFiles(QDir(dir.path()));
    }
    const char* variants[] = {"stretched", "own", "stretched_nothread", "own_nothread"};
    std::printf("%-34s %-20s %10s %10s %14s  %s\n", "file", "as", "CPU (ms)", "wall (ms)", "longest gap (ms)", "outcome");
    for (const QString& file : files) {
        for (const char* variant : variants) {
            const auto numbers = bench::runChild({"--run", variant, file}, 600000);
            if (!numbers || numbers->size() != 4) {
                std::printf("%-34s %-20s %s\n", qPrintable(QFileInfo(file).fileName()), variant, "(not run)");
                continue;
            }
            const auto& n = *numbers;
            std::printf("%-34s %-20s %10.1f %10.1f %14.1f  %s\n", qPrintable(QFileInfo(file).fileName()), variant, n[0], n[1], n[2],
                n[3] > 0 ? "shows" : "refused");
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto runAsked = [](const QStringList& run) { return runOne(run[0].toStdString(), run[1]); };
    return bench::childProcessMain(argc, argv, 2, runAsked, plan);
}
