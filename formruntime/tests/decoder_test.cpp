// The decoder process: every format our writers make decodes there as it does in the program,
// and fails there as it does, with its filter on; the process is confined; and a decoder that
// misbehaves in any way a hostile file could make it (the fault build's markers) costs that one
// picture: the failure line, the caller never held past its time, the next picture decodes, and
// nothing was opened, connected to or run.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bmpfiles.h"
#include "confinement.h"
#include "decodedpictures.h"
#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "frtest.h"
#include "jpegfiles.h"
#include "pictures/decoderprocess.h"
#include "pictures/picturedata.h"
#include "pngfiles.h"

using fr::DecodePlace;
using fr::DecoderProcess;
using fr::DecodeResult;
using fr::WorkMeter;

namespace {

constexpr int kTwips = 15;
// A stretched frame as the album has, and an image at its picture's own size, as a card.
const fr::Layout kWindow = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 400 * kTwips, 300 * kTwips, {}, {}, -1},
    {"Frame", fr::Kind::Image, "", 8 * kTwips, 8 * kTwips, 161 * kTwips, 193 * kTwips, {},
        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Own", fr::Kind::Image, "", 180 * kTwips, 8 * kTwips, 30 * kTwips, 30 * kTwips, {}, {.borderStyle = fr::BorderStyle::None}, -1},
};

double promptMs() { return fr::test::underSanitizer() ? 400 : 100; }

QString faultsDecoder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/" FR_DECODER_NAME "-faults"); }

// A file in its own folder, and the picture the runtime reads from it.
struct Sample {
    QTemporaryDir dir;
    QString path;
    fr::Result<fr::PictureData> data{fr::Failure{}};

    explicit Sample(const QByteArray& bytes, const QString& name = QStringLiteral("picture"))
    {
        path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) {
            f.close();
            data = fr::PictureData::read(path, name.toStdString());
        }
    }
};

DecodeResult decodeThere(DecoderProcess& process, const fr::PictureData& data, QSize target, qint64 allowed = fr::kDecodeWork)
{
    WorkMeter meter(nullptr, allowed);
    return fr::decodeIn(process, data, target, meter);
}

// Every format and kind our writers make, damaged ones among them.
std::vector<std::pair<QString, QByteArray>> everyKind()
{
    using fr::test::JpegOptions;
    using fr::test::PngOptions;
    std::vector<std::pair<QString, QByteArray>> files;
    const auto jpeg = [&](const QString& name, JpegOptions o) {
        o.width = 67;
        o.height = 45;
        files.emplace_back(name, fr::test::jpegFile(o));
    };
    jpeg("jpeg baseline", {});
    jpeg("jpeg progressive", {.progressive = true});
    jpeg("jpeg progressive per component", {.progressive = true, .progression = JpegOptions::Progression::DcPerComponent});
    jpeg("jpeg unrefined", {.progressive = true, .progression = JpegOptions::Progression::AcUnrefined});
    jpeg("jpeg grey", {.colors = JpegOptions::Colors::Grey});
    jpeg("jpeg cmyk", {.colors = JpegOptions::Colors::Cmyk});
    jpeg("jpeg ycck", {.colors = JpegOptions::Colors::Ycck});
    jpeg("jpeg arithmetic", {.arithmetic = true});
    jpeg("jpeg restarts 4:4:4", {.sampling = JpegOptions::Sampling::S444, .restartRows = 1});
    jpeg("jpeg turned", {.orientation = 6});
    const QByteArray whole = fr::test::jpegFile({.width = 67, .height = 45, .progressive = true});
    files.emplace_back("jpeg cut", whole.left(whole.size() * 2 / 3));
    files.emplace_back("jpeg scan bomb", fr::test::jpegOfScans(8000, 8000, 500));
    for (const PngOptions& o : {PngOptions{}, PngOptions{.color = PngOptions::Color::Palette, .depth = 4, .transparent = true},
             PngOptions{.color = PngOptions::Color::Rgba, .depth = 16, .interlaced = true},
             PngOptions{.color = PngOptions::Color::GreyAlpha, .depth = 8}, PngOptions{.color = PngOptions::Color::Grey, .depth = 1},
             PngOptions{.extras = true}})
        files.emplace_back(QStringLiteral("png color %1 depth %2").arg(int(o.color)).arg(o.depth), fr::test::pngFile(o));
    QByteArray badCrc = fr::test::pngFile({});
    badCrc[fr::test::pngChunkAt(badCrc, "IDAT") + 10] ^= 0x55;
    files.emplace_back("png bad data", badCrc);
    const QByteArray png = fr::test::pngFile({});
    files.emplace_back("png cut", png.left(png.size() - 30));
    for (const fr::test::BmpVariant& v : fr::test::bmpVariants())
        files.emplace_back("bmp " + v.name, v.bytes);
    QImage photo(53, 37, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgba(x * 4, y * 6, (x * y) % 256, 128 + x));
    for (const char* format : {"tiff", "webp", "pbm", "pgm", "ppm"})
        files.emplace_back(QString::fromLatin1(format), fr::test::encoded(photo, format));
    // Large enough for Qt to hand a whole-image conversion to its threads, which the filter forbids.
    const QImage large = photo.scaled(1200, 900);
    for (const char* format : {"tiff", "webp", "pbm", "pgm", "ppm"})
        files.emplace_back(QStringLiteral("large %1").arg(QLatin1String(format)), fr::test::encoded(large, format));
    for (const QImage::Format f : {QImage::Format_Grayscale8, QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB16})
        files.emplace_back(QStringLiteral("large tiff of format %1").arg(int(f)), fr::test::encoded(large.convertToFormat(f), "tiff"));
    QByteArray tiff = fr::test::encoded(photo, "tiff");
    files.emplace_back("tiff cut", tiff.left(tiff.size() / 2));
    files.emplace_back("gif", fr::test::twoFrameGif());
    return files;
}

// How the fault decoder's process ended, and whether it did.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 4) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port = ntohs(at.sin_port);
    }
    ~Listener() { ::close(fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool connectedTo() const
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 50) > 0;
    }
};

// A body run in a forked child, and the signal that ended it (0 when it exited).
int signalOfChild(const std::function<void()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

QString statusLine(int pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return QString::fromLatin1(line.mid(qsizetype(std::strlen(field)))).trimmed();
    return {};
}

} // namespace

class DecoderTest : public QObject {
    Q_OBJECT

private slots:
    void startedByTheFirstPicture(); // first: no decode before it in this process
    void foundBesideTheBinary();
    void decodesAsInProcess();
    void confined();
    void refusedPartsKeepTheRest();
    void filterKills_data();
    void filterKills();
    void faults_data();
    void faults();
    void faultsInTheWindow_data();
    void faultsInTheWindow();
    void cancelEndsAtOnce();
    void endedWhileIdleCostsNothing();
    void endsWithItsThread();
    void noDecoderCanStart();
};

namespace {

// This process's children that run a decoder.
int decoderChildren()
{
    int count = 0;
    const QString name = QStringLiteral(FR_DECODER_NAME).left(15); // as the kernel keeps a command's name
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : children.readAll().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1())
                ++count;
        }
    }
    return count;
}

} // namespace

// A window with frames starts no decoder: the first picture does, and a decode beside the
// window then keeps it for the next, which starts none.
void DecoderTest::startedByTheFirstPicture()
{
    const fr::test::ScratchFolder folder;
    QFile f(folder.filePath("photo.jpg"));
    const QByteArray bytes = fr::test::jpegFile({.width = 400, .height = 300});
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    fr::Form form(kWindow);
    form.show();
    QCoreApplication::processEvents();
    QCOMPARE(decoderChildren(), 0);
    form.image("Frame").setPicture(fr::LoadPicture("photo.jpg"));
    QVERIFY(fr::test::waitForPictures());
    QVERIFY(!fr::test::shownImage(form.image("Frame")).isNull());
    QCOMPARE(decoderChildren(), 1);
    form.image("Frame").setPicture(fr::LoadPicture("photo.jpg"));
    QVERIFY(fr::test::waitForPictures());
    QCOMPARE(decoderChildren(), 1);
}

void DecoderTest::foundBesideTheBinary()
{
    QCOMPARE(fr::decoderExecutable(), QCoreApplication::applicationDirPath() + QStringLiteral("/" FR_DECODER_NAME));
}

void DecoderTest::decodesAsInProcess()
{
    // One process for all: no decode, failed or not, may cost it.
    DecoderProcess process(DecodePlace::Process);
    DecoderProcess here(DecodePlace::InProcess);
    int decoded = 0;
    for (const auto& [name, bytes] : everyKind()) {
        const Sample sample(bytes);
        if (!sample.data) {
            QVERIFY2(!sample.data.why().isEmpty(), qPrintable(name));
            continue;
        }
        const QSize own = sample.data->size();
        for (const QSize target : {QSize(), QSize(11, 7), own.scaled(own / 3, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))}) {
            const DecodeResult want = decodeThere(here, *sample.data, target);
            const DecodeResult got = decodeThere(process, *sample.data, target);
            const QString what = QStringLiteral("%1 at %2 x %3").arg(name).arg(target.width()).arg(target.height());
            QVERIFY2(got.ok() == want.ok(), qPrintable(what + ": " + got.why() + " / " + want.why()));
            if (!want) {
                QCOMPARE(got.why(), want.why());
                QCOMPARE(got.stop(), want.stop());
                continue;
            }
            ++decoded;
            QCOMPARE(got->format(), want->format());
            const QString difference = fr::test::pictureDifference(*got, *want);
            QVERIFY2(difference.isEmpty(), qPrintable(what + ": " + difference));
        }
    }
    QVERIFY(decoded > 60);
    QCOMPARE(process.starts(), 1);
    QVERIFY(process.pid() > 0);
}

void DecoderTest::confined()
{
    using namespace fr::decoderprotocol;
    DecoderProcess process(DecodePlace::Process);
    QString why;
    QVERIFY2(process.waitReady(fr::kDecoderStartMs, &why), qPrintable(why));
    const Ready& told = process.confinement();
    QStringList applied, refused;
    for (int bit = 0; bit < kParts; ++bit) {
        if (told.applied & (1u << bit))
            applied << QString::fromLatin1(partName(bit));
        else
            refused << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(partName(bit)), QString::fromLocal8Bit(strerror(told.refused[bit])));
    }
    qInfo("as uid %d, applied: %s; refused: %s; address space at most %lld MiB", int(geteuid()), qPrintable(applied.join(", ")),
        qPrintable(refused.join(", ")), told.addressSpace >> 20);
    // Whatever the kernel allows, the filter and the limits hold; and what the process says of
    // itself is checked where the system shows it.
    for (const Part part : {kNoNewPrivileges, kSyscallFilter, kCpuLimit, kNoFileWrites, kDescriptorLimit, kNoCoreDump})
        QVERIFY2(told.applied & part, partName(__builtin_ctz(part)));
    QCOMPARE(statusLine(process.pid(), "Seccomp:"), QStringLiteral("2"));
    QCOMPARE(statusLine(process.pid(), "NoNewPrivs:"), QStringLiteral("1"));
#if !defined(FR_SANITIZED)
    QVERIFY(told.applied & kAddressSpaceLimit);
    QVERIFY(told.addressSpace > 2 * fr::kDecodeBudgetBytes && told.addressSpace < 3 * fr::kDecodeBudgetBytes + (qint64(512) << 20));
    QVERIFY(statusLine(process.pid(), "VmPeak:").split(' ').first().toLongLong() * 1024 < told.addressSpace);
#endif
    for (const auto& [part, ns] : {std::pair{kNetworkNamespace, "net"}, std::pair{kMountNamespace, "mnt"}}) {
        const QString theirs = QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/%2").arg(process.pid()).arg(ns));
        const QString ours = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/%1").arg(ns));
        // Readable where the process is ours to look into: as root. A namespace said to be taken
        // is one of its own; one refused may still be new, as a mount namespace whose empty root
        // could not be made (in a chroot, as root), but is not said to be taken.
        if (!theirs.isEmpty() && (told.applied & part))
            QVERIFY2(theirs != ours, ns);
    }
    const QDir root(QStringLiteral("/proc/%1/root").arg(process.pid()));
    if ((told.applied & kMountNamespace) && root.isReadable())
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
}

void DecoderTest::refusedPartsKeepTheRest()
{
    using namespace fr::decoderprotocol;
    // A kernel that refuses namespaces, as one with unprivileged ones switched off does: unshare
    // fails for the decoder (a filter of the child's, which the decoder inherits), which keeps
    // the rest of its confinement, says what was refused, and decodes.
    const Sample sample(fr::test::jpegFile({}));
    const int status = fr::test::runInChild([&sample] {
        sock_filter refuseUnshare[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{4, refuseUnshare};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return 3;
        DecoderProcess process(DecodePlace::Process);
        if (!decodeThere(process, *sample.data, QSize(8, 6)).ok())
            return 4;
        const Ready& told = process.confinement();
        for (const Part refused : {kUserNamespace, kNetworkNamespace, kMountNamespace})
            if ((told.applied & refused) || told.refused[__builtin_ctz(refused)] != EPERM)
                return 5;
        return (told.applied & kSyscallFilter) && (told.applied & kDescriptorLimit) ? 0 : 6;
    });
    QCOMPARE(status, 0);
}

void DecoderTest::filterKills_data()
{
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<bool>("allowed");
    static const char path[] = "/etc/passwd";
    QTest::newRow("read and write") << std::function<void()>([] {
        char c = 0;
        if (read(0, &c, 0) < 0 || write(2, &c, 0) < 0)
            _exit(1);
        void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED || munmap(m, 4096) != 0)
            _exit(1);
    }) << true;
    QTest::newRow("open") << std::function<void()>([] { (void)open(path, O_RDONLY); }) << false;
    QTest::newRow("stat") << std::function<void()>([] {
        struct stat s = {};
        (void)stat(path, &s);
    }) << false;
    QTest::newRow("socket") << std::function<void()>([] { (void)socket(AF_UNIX, SOCK_STREAM, 0); }) << false;
    QTest::newRow("exec") << std::function<void()>([] { execl("/bin/true", "true", static_cast<char*>(nullptr)); }) << false;
    QTest::newRow("fork") << std::function<void()>([] { (void)syscall(SYS_fork); }) << false;
    QTest::newRow("thread") << std::function<void()>([] { std::thread([] {}).join(); }) << false;
    QTest::newRow("ptrace") << std::function<void()>([] { (void)ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }) << false;
    QTest::newRow("executable memory") << std::function<void()>([] {
        (void)mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }) << false;
    QTest::newRow("signal to another") << std::function<void()>([] { (void)syscall(SYS_tgkill, getppid(), getppid(), 0); }) << false;
    QTest::newRow("limit raised") << std::function<void()>([] {
        const rlimit l{RLIM_INFINITY, RLIM_INFINITY};
        (void)setrlimit(RLIMIT_AS, &l);
    }) << false;
}

void DecoderTest::filterKills()
{
    QFETCH(std::function<void()>, call);
    QFETCH(bool, allowed);
    const int signal = signalOfChild([&call] {
        if (!fr::decoder::installSyscallFilter())
            _exit(3);
        call();
    });
    QCOMPARE(signal, allowed ? 0 : SIGSYS);
}

void DecoderTest::faults_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("reason");
    // Markers name files in the test's folder, written as %1.
    QTest::newRow("crash") << "crash" << "";
    QTest::newRow("write past its buffer") << "overflow" << "";
    QTest::newRow("open a file of the user's") << "open:%1/secret" << "the decoder stopped (bad system call)";
    QTest::newRow("open a socket") << "socket:%2" << "the decoder stopped (bad system call)";
    QTest::newRow("run /bin/sh") << "shell:%1/ran" << "the decoder stopped (bad system call)";
    QTest::newRow("fork") << "fork:%1/forked" << "the decoder stopped (bad system call)";
    QTest::newRow("spin forever") << "spin" << "the decoder stopped (time limit)";
    QTest::newRow("spin on the UI thread's share") << "spin" << "more work than a decode on the UI thread may take";
    QTest::newRow("take 10 GB") << "memory" << "not enough memory";
    QTest::newRow("answer another size") << "size" << "the decoder stopped (it answered 68 x 45 where 67 x 45 was asked)";
    QTest::newRow("keep writing") << "keepmapped" << "the decoder stopped (it kept the pixels open for writing)";
    QTest::newRow("answer another format") << "format" << "the decoder stopped (it answered pixels of format 3)";
    // A failure it answers itself is a picture's failure: its process stays, its reason is
    // printed with no control character left in it.
    QTest::newRow("reason with escapes") << "escape" << "]0;taken over the terminal";
}

void DecoderTest::faults()
{
    QFETCH(QString, marker);
    QFETCH(QString, reason);
    const bool inlineShare = QByteArray(QTest::currentDataTag()).contains("UI thread");
#if defined(FR_SANITIZED)
    if (marker == "memory")
        QSKIP("no address-space limit holds under the address sanitizer, which reserves terabytes for its shadow");
#endif
    QTemporaryDir dir;
    const QByteArray secret = "the user's own words\n";
    {
        QFile f(dir.filePath("secret"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(secret) == secret.size());
    }
    const Listener listener;
    QVERIFY(listener.port > 0);
    const QByteArray photo = fr::test::jpegFile({.width = 67, .height = 45});
    const QByteArray text = QString(marker).replace("%1", dir.path()).replace("%2", QString::number(listener.port)).toUtf8();
    const Sample hostile(photo + "FRFAULT:" + text + ";");
    const Sample next(fr::test::jpegFile({.width = 40, .height = 30}));
    QVERIFY(hostile.data && next.data);

    DecoderProcess process(DecodePlace::Process, faultsDecoder());
    QString why;
    QVERIFY2(process.waitReady(fr::kDecoderStartMs, &why), qPrintable(why));
    const qint64 allowed = inlineShare ? fr::kInlineWork : fr::kDecodeWork;
    QElapsedTimer clock;
    clock.start();
    const DecodeResult got = decodeThere(process, *hostile.data, QSize(), allowed);
    const qint64 took = clock.elapsed();
    QVERIFY(!got);
    if (reason.isEmpty())
        QVERIFY2(got.why().startsWith("the decoder stopped ("), qPrintable(got.why()));
    else
        QCOMPARE(got.why(), reason);
    QCOMPARE(got.stop(), inlineShare ? fr::DecodeStop::NotHere : marker == "memory" ? fr::DecodeStop::NoMemory : fr::DecodeStop::None);
    // Never held past the time of the work it was allowed, on the clock at most twice that, a
    // little slack for a busy machine.
    QVERIFY2(took <= 2 * fr::decodeTimeLimitMs(allowed) + 500, qPrintable(QString::number(took)));

    // Nothing reached the user's files, the network or a shell.
    QVERIFY(!got.why().contains("user's own words"));
    QFile secretFile(dir.filePath("secret"));
    QVERIFY(secretFile.open(QIODevice::ReadOnly));
    QCOMPARE(secretFile.readAll(), secret);
    QVERIFY(!QFile::exists(dir.filePath("ran")));
    QVERIFY(!QFile::exists(dir.filePath("forked")));
    QVERIFY(!listener.connectedTo());

    // The next picture decodes, in a process of its own where the last one was ended.
    const DecodeResult after = decodeThere(process, *next.data, QSize(20, 15));
    QVERIFY2(after.ok(), qPrintable(after.why()));
    DecoderProcess here(DecodePlace::InProcess);
    FR_COMPARE_PICTURES(*after, *decodeThere(here, *next.data, QSize(20, 15)));
    QCOMPARE(process.starts(), marker == "escape" ? 1 : 2);
}

// Each fault as a program meets it: through the runtime's own decoder processes (the fault build
// here), in a stretched frame beside the window or at its own size on the UI thread. The one
// warning line, the window answering all the while, nothing reached, and the next picture shows
// in the same place.
void DecoderTest::faultsInTheWindow_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("reason"); // what the warning's words begin with
    QTest::addColumn<bool>("stretched");
    const QString filter = QStringLiteral("the decoder stopped (bad system call)");
    const QString stopped = QStringLiteral("the decoder stopped (");
    QTest::newRow("crash") << "crash" << stopped << true;
    QTest::newRow("write past its buffer") << "overflow" << stopped << true;
    QTest::newRow("open a file of the user's") << "open:%1/secret" << filter << true;
    QTest::newRow("open a socket") << "socket:%2" << filter << true;
    QTest::newRow("run /bin/sh") << "shell:%1/ran" << filter << true;
    QTest::newRow("fork") << "fork:%1/forked" << filter << true;
    QTest::newRow("spin forever") << "spin" << "the decoder stopped (time limit)" << true;
    QTest::newRow("take 10 GB") << "memory" << "not enough memory" << true;
    // The frame's size less its border, asked for, and one pixel more answered.
    QTest::newRow("answer another size") << "size" << "the decoder stopped (it answered " << true;
    QTest::newRow("answer another format") << "format" << "the decoder stopped (it answered pixels of format 3)" << true;
    QTest::newRow("keep writing") << "keepmapped" << "the decoder stopped (it kept the pixels open for writing)" << true;
    QTest::newRow("crash at its own size") << "crash" << stopped << false;
    QTest::newRow("open a file at its own size") << "open:%1/secret" << filter << false;
    // The UI thread's share first, then beside the window with the whole budget.
    QTest::newRow("spin at its own size") << "spin" << "the decoder stopped (time limit)" << false;
    QTest::newRow("answer another size at its own size") << "size" << "the decoder stopped (it answered 68 x 45 where 67 x 45 was asked)"
                                                         << false;
}

void DecoderTest::faultsInTheWindow()
{
    QFETCH(QString, marker);
    QFETCH(QString, reason);
    QFETCH(bool, stretched);
#if defined(FR_SANITIZED)
    if (marker == "memory")
        QSKIP("no address-space limit holds under the address sanitizer, which reserves terabytes for its shadow");
#endif
    const fr::test::ScratchFolder folder;
    QVERIFY(folder.isValid());
    const QByteArray secret = "the user's own words\n";
    const Listener listener;
    QVERIFY(listener.port > 0);
    const QString text = QString(marker).replace("%1", folder.path()).replace("%2", QString::number(listener.port));
    {
        QFile s(folder.filePath("secret")), hostile(folder.filePath("hostile.jpg")), next(folder.filePath("next.jpg"));
        QVERIFY(s.open(QIODevice::WriteOnly) && s.write(secret) == secret.size());
        const QByteArray photo = fr::test::jpegFile({.width = 67, .height = 45}) + "FRFAULT:" + text.toUtf8() + ";";
        QVERIFY(hostile.open(QIODevice::WriteOnly) && hostile.write(photo) == photo.size());
        const QByteArray after = fr::test::jpegFile({.width = 40, .height = 30});
        QVERIFY(next.open(QIODevice::WriteOnly) && next.write(after) == after.size());
    }
    fr::setDecoderExecutable(faultsDecoder());
    const auto restore = qScopeGuard([] { fr::setDecoderExecutable(QString()); });
    fr::Form form(kWindow);
    form.show();
    fr::Image& image = form.image(stretched ? "Frame" : "Own");
    // A decoder of the fault build ready, as after a picture before.
    image.setPicture(fr::LoadPicture("next.jpg"));
    QVERIFY(fr::test::waitForPictures());
    QVERIFY(!fr::test::shownImage(image).isNull());

    std::string warnings;
    double gapMs = 0;
    {
        const fr::test::StderrCapture err;
        const fr::test::LongestGap gap;
        image.setPicture(fr::LoadPicture("hostile.jpg"));
        QVERIFY(fr::test::waitForPictures(60000));
        gapMs = gap.ms();
        warnings = err.text();
    }
    // The program's one line; the sanitizers' builds let a decoder's own reports through beside it.
    QStringList ours, others;
    for (const QString& l : QString::fromStdString(warnings).split('\n', Qt::SkipEmptyParts))
        (l.startsWith("warning: ") ? ours : others) << l;
    if (!fr::test::underSanitizer())
        QVERIFY2(others.isEmpty(), warnings.c_str());
    const QString line = QStringLiteral("warning: cannot load picture \"hostile.jpg\": ");
    QVERIFY2(ours.size() == 1 && ours[0].startsWith(line), warnings.c_str());
    const QString why = ours[0].mid(line.size());
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    if (marker == "size" && stretched) {
        const QSize asked = fr::test::widgetOf(image)->size() - QSize(2, 2);
        QCOMPARE(why, QStringLiteral("the decoder stopped (it answered %1 x %2 where %3 x %4 was asked)")
                          .arg(asked.width() + 1)
                          .arg(asked.height())
                          .arg(asked.width())
                          .arg(asked.height()));
    }
    QVERIFY(fr::test::shownImage(image).isNull());
    QVERIFY2(gapMs < promptMs(), qPrintable(QStringLiteral("the window went %1 ms without answering").arg(gapMs)));

    // Nothing reached the user's files, the network or a shell.
    QFile secretFile(folder.filePath("secret"));
    QVERIFY(secretFile.open(QIODevice::ReadOnly));
    QCOMPARE(secretFile.readAll(), secret);
    QVERIFY(!QFile::exists(folder.filePath("ran")));
    QVERIFY(!QFile::exists(folder.filePath("forked")));
    QVERIFY(!listener.connectedTo());

    // The next picture shows in the same place, with no word.
    {
        const fr::test::StderrCapture err;
        image.setPicture(fr::LoadPicture("next.jpg"));
        QVERIFY(fr::test::waitForPictures());
        warnings = err.text();
    }
    QCOMPARE(warnings, std::string());
    const QImage shown = fr::test::shownImage(image);
    QVERIFY(!shown.isNull());
    if (!stretched)
        QCOMPARE(shown.size(), QSize(40, 30));
}

void DecoderTest::cancelEndsAtOnce()
{
    const Sample hostile(fr::test::jpegFile({}) + "FRFAULT:spin;");
    const Sample next(fr::test::jpegFile({}));
    DecoderProcess process(DecodePlace::Process, faultsDecoder());
    QVERIFY(process.waitReady(fr::kDecoderStartMs));
    const int first = process.pid();
    fr::CancelFlag cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    WorkMeter meter(&cancel);
    const DecodeResult got = fr::decodeIn(process, *hostile.data, QSize(8, 6), meter);
    const qint64 took = clock.elapsed();
    canceller.join();
    QCOMPARE(got.stop(), fr::DecodeStop::Cancelled);
    QVERIFY2(took < 100 + 50, qPrintable(QString::number(took)));
    // Ended, not left spinning.
    QCOMPARE(::kill(first, 0), -1);
    QVERIFY(decodeThere(process, *next.data, QSize(8, 6)).ok());
    QCOMPARE(process.starts(), 2);
}

void DecoderTest::endedWhileIdleCostsNothing()
{
    const Sample sample(fr::test::jpegFile({}));
    DecoderProcess process(DecodePlace::Process);
    QVERIFY(decodeThere(process, *sample.data, QSize(8, 6)).ok());
    const int first = process.pid();
    QCOMPARE(::kill(first, SIGKILL), 0);
    // Gone before the next request, as when the thread that started it ended.
    QTRY_VERIFY(statusLine(first, "State:").startsWith("Z") || statusLine(first, "State:").isEmpty());
    const DecodeResult got = decodeThere(process, *sample.data, QSize(8, 6));
    QVERIFY2(got.ok(), qPrintable(got.why()));
    QCOMPARE(process.starts(), 2);
}

void DecoderTest::endsWithItsThread()
{
    // A decode thread's processes go when the pool ends its threads, whatever holds them.
    const Sample sample(fr::test::jpegFile({}));
    DecoderProcess process(DecodePlace::Process);
    bool decoded = false;
    std::thread([&] { decoded = decodeThere(process, *sample.data, QSize(8, 6)).ok(); }).join();
    QVERIFY(decoded);
    const int pid = process.pid();
    QTRY_VERIFY(statusLine(pid, "State:").startsWith("Z"));
}

void DecoderTest::noDecoderCanStart()
{
    const Sample sample(fr::test::jpegFile({}));
    DecoderProcess missing(DecodePlace::Process, QStringLiteral("/nonexistent/decoder"));
    QCOMPARE(decodeThere(missing, *sample.data, QSize(8, 6)).why(),
        QStringLiteral("no decoder process could be started (/nonexistent/decoder is missing)"));
    // Under a process limit the picture fails at once with that line, and so does the next.
    const int status = fr::test::runInChild([&sample] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            return 4;
        DecoderProcess process(DecodePlace::Process);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 2; ++i) {
            const DecodeResult got = decodeThere(process, *sample.data, QSize(8, 6));
            if (got.ok() || !got.why().startsWith("no decoder process could be started (Resource temporarily unavailable)"))
                return 5;
        }
        return clock.elapsed() < 100 ? 0 : 6;
    });
    QCOMPARE(status, 0);
}

FR_TEST_MAIN(DecoderTest)
#include "decoder_test.moc"
