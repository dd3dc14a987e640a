#include "pictures/decoderprocess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pictures/picturedata.h"
#include "pictures/picturehandover.h"

extern char** environ; // NOLINT(readability-redundant-declaration): unistd.h declares it only under _GNU_SOURCE

namespace fr {

using namespace decoderprotocol;

namespace {

std::atomic<DecodePlace> g_place{DecodePlace::Process};

#if defined(FR_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Twice the unit's price; the sanitizers' builds decode about four times slower.
constexpr qint64 kLimitNsPerUnit = (kSanitized ? 8 : 2) * kNsPerUnit;
// A decode's own start (the request, the first pages touched) beside its work; on the UI thread,
// where the answer is wanted within the share's time, less.
constexpr qint64 kFixedMs = 100;
constexpr qint64 kInlineFixedMs = kSanitized ? 40 : 10;
// How often a decode that waits for its decoder looks at its cancel flag.
constexpr int kSliceMs = 2;
// After a process could not be started, the next try waits this long: a process limit seldom
// lifts sooner.
constexpr auto kStartRetry = std::chrono::milliseconds(100);
// How long a decoder that closed its end may take to end on its own before it is killed.
constexpr auto kEndingGrace = std::chrono::milliseconds(500);

QString stopped(const QString& how) { return QStringLiteral("the decoder stopped (%1)").arg(how); }
QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString describeEnd(int status)
{
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGSYS: return QStringLiteral("bad system call");
        case SIGXCPU: return QStringLiteral("time limit");
        case SIGXFSZ: return QStringLiteral("file size limit");
        default: return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
        }
    }
    if (WIFEXITED(status))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

struct Mapping {
    void* at;
    size_t length;
};

void unmapPixels(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->at, mapping->length);
    delete mapping;
}

// The bytes in shared memory sealed against every change.
int sealedBytes(const QByteArray& bytes)
{
    const int fd = memfd_create("fr-profile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    qint64 at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
    }
    if (at != bytes.size() || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = at == bytes.size() ? errno : ENOSPC;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Shared memory of exactly length bytes that the decoder can neither grow nor shrink.
int pixelMemory(qint64 length)
{
    const int fd = memfd_create("fr-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, off_t(length)) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

void setDecodePlace(DecodePlace place) { g_place = place; }
DecodePlace decodePlace() { return g_place; }

QString decoderExecutable()
{
    static const QString path = [] {
        char buffer[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0)
            return QString();
        const QString exe = QFile::decodeName(QByteArray(buffer, n));
        const QString folder = exe.left(exe.lastIndexOf('/'));
        QString beside = folder + QStringLiteral("/" FR_DECODER_NAME);
        if (::access(QFile::encodeName(beside).constData(), X_OK) == 0)
            return beside;
        const QString installed = QStringLiteral(FR_DECODER_FROM_BINDIR "/" FR_DECODER_NAME);
        return QDir::cleanPath(QDir::isAbsolutePath(installed) ? installed : folder + '/' + installed);
    }();
    return path;
}

qint64 decodeTimeLimitMs(qint64 allowed)
{
    allowed = std::clamp<qint64>(allowed, 0, kDecodeWork);
    if (allowed < kDecodeWork)
        return kInlineFixedMs + allowed * kLimitNsPerUnit / 2 / 1000000;
    return kFixedMs + allowed * kLimitNsPerUnit / 1000000;
}

DecoderProcess::DecoderProcess(DecodePlace place, QString executable) : m_place(place), m_executable(std::move(executable)) {}

DecoderProcess::~DecoderProcess() { stop(); }

bool DecoderProcess::start(QString* why)
{
    if (m_pid > 0)
        return true;
    if (Clock::now() < m_noStartBefore) {
        if (why)
            *why = m_startFailure;
        return false;
    }
    const auto failed = [&](int error) {
        m_startFailure = QStringLiteral("no decoder process could be started (%1)")
                             .arg(error == ENOENT ? QStringLiteral("%1 is missing").arg(m_executable) : errorText(error));
        m_noStartBefore = Clock::now() + kStartRetry;
        if (why)
            *why = m_startFailure;
        return false;
    };
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return failed(errno);
    int child = ends[1];
    if (child == kSocketFd) {
        // dup2 onto itself would leave it closed on exec.
        child = fcntl(ends[1], F_DUPFD_CLOEXEC, kSocketFd + 1);
        ::close(ends[1]);
        if (child < 0) {
            const int error = errno;
            ::close(ends[0]);
            return failed(error);
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Whatever the decoder would print stays out of the user's terminal; the sanitizers' builds
    // keep their reports.
    if (!kSanitized)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child, kSocketFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray path = QFile::encodeName(m_executable);
    char name[] = FR_DECODER_NAME;
    char* arguments[] = {name, nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(child);
    if (error != 0) {
        ::close(ends[0]);
        return failed(error);
    }
    m_pid = pid;
    m_socket = ends[0];
    m_ready = false;
    m_confinement = Ready();
    ++m_starts;
    return true;
}

bool DecoderProcess::readyNow(QString* why)
{
    *why = QString();
    if (m_ready)
        return true;
    if (!start(why))
        return false;
    pollfd socket{m_socket, POLLIN, 0};
    if (poll(&socket, 1, 0) <= 0)
        return false;
    // It has said something, or ended: what it said is taken as a decode would take it.
    WorkMeter meter;
    Failure failure;
    if (ensureReady(Clock::now() + std::chrono::milliseconds(kDecoderStartMs), meter, &failure))
        return true;
    *why = failure.why;
    return false;
}

bool DecoderProcess::waitReady(int timeoutMs, QString* why)
{
    WorkMeter meter;
    Failure failure;
    const bool ready = ensureReady(Clock::now() + std::chrono::milliseconds(timeoutMs), meter, &failure);
    if (!ready && why)
        *why = failure.why;
    return ready;
}

void DecoderProcess::stop()
{
    if (m_pid > 0)
        kill(QString());
}

void DecoderProcess::close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_pid = 0;
    m_ready = false;
}

QString DecoderProcess::kill(const QString& why)
{
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
    close();
    return why;
}

QString DecoderProcess::ended(Clock::time_point until)
{
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid)
            break;
        if (got < 0 && errno != EINTR) {
            close();
            return QStringLiteral("ended");
        }
        if (Clock::now() >= until) {
            // It closed its end and goes on: ended here, for closing without an answer.
            kill(QString());
            return QStringLiteral("closed without an answer");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close();
    return describeEnd(status);
}

int DecoderProcess::waitForPacket(Clock::time_point until, WorkMeter& meter, qint64 cpuUntilNs)
{
    clockid_t cpu{};
    const bool onCpu = cpuUntilNs > 0 && clock_getcpuclockid(m_pid, &cpu) == 0;
    for (;;) {
        if (meter.cancelled())
            return -1;
        const auto now = Clock::now();
        if (now >= until)
            return 0;
        if (onCpu) {
            timespec t{};
            if (clock_gettime(cpu, &t) == 0 && qint64(t.tv_sec) * 1000000000 + t.tv_nsec >= cpuUntilNs)
                return 0;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd socket{m_socket, POLLIN, 0};
        const bool slices = meter.flag() || onCpu;
        const int got = poll(&socket, 1, int(slices ? std::min<qint64>(kSliceMs, left) : std::min<qint64>(left, INT_MAX)));
        if (got > 0 || (got < 0 && errno != EINTR))
            return 1;
    }
}

qint64 DecoderProcess::cpuNs() const
{
    clockid_t cpu{};
    timespec t{};
    if (clock_getcpuclockid(m_pid, &cpu) != 0 || clock_gettime(cpu, &t) != 0)
        return -1;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool DecoderProcess::ensureReady(Clock::time_point until, WorkMeter& meter, Failure* failure)
{
    if (m_ready) {
        // One that ended between decodes (its thread ended, a limit of its own) is replaced.
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        close();
    }
    QString why;
    if (!start(&why)) {
        *failure = Failure{why};
        return false;
    }
    switch (waitForPacket(until, meter)) {
    case -1:
        // Cancelled while it starts: it goes on starting, for the next picture.
        *failure = Failure::of(meter);
        return false;
    case 0: *failure = Failure{stopped(kill(QStringLiteral("not ready within %1 s").arg(kDecoderStartMs / 1000)))}; return false;
    default: break;
    }
    Ready ready;
    const qint64 got = receive(m_socket, &ready, sizeof ready);
    if (got == 0) {
        *failure = Failure{stopped(ended(Clock::now() + kEndingGrace))};
        return false;
    }
    if (got < 0 || ready.magic != kReadyMagic) {
        *failure = Failure{stopped(kill(QStringLiteral("an answer of the wrong form")))};
        return false;
    }
    m_confinement = ready;
    m_ready = true;
    return true;
}

DecodeResult DecoderProcess::decode(const PictureData& data, QSize target, WorkMeter& meter)
{
    if (meter.cancelled())
        return Failure::of(meter);
    const QSize want = target.isValid() ? target : data.size();
    if (want.isEmpty())
        return Failure{QStringLiteral("picture of no size")};
    const qint64 allowed = std::max<qint64>(0, meter.allowed() - meter.spent());
    const qint64 bytes = qint64(want.width()) * want.height() * 4;
    const Descriptor pixels(pixelMemory(bytes));
    if (pixels.get() < 0)
        return errno == ENOMEM ? Failure::noMemory() : Failure{errorText(errno)};

    const PictureHandover::Header header = PictureHandover::headerOf(data);
    const Descriptor profile(header.profile.isEmpty() ? -1 : sealedBytes(header.profile));
    if (!header.profile.isEmpty() && profile.get() < 0)
        return errno == ENOMEM ? Failure::noMemory() : Failure{errorText(errno)};
    Request request;
    request.sequence = ++m_sequence;
    request.format = header.format;
    std::memcpy(request.qtFormat, header.qtFormat.constData(), std::min(sizeof request.qtFormat - 1, size_t(header.qtFormat.size())));
    request.storedWidth = header.stored.width();
    request.storedHeight = header.stored.height();
    request.orientation = header.orientation;
    request.fileSize = header.fileSize;
    if (target.isValid()) {
        request.targetWidth = target.width();
        request.targetHeight = target.height();
    }
    request.width = want.width();
    request.height = want.height();
    request.allowed = allowed;
    request.profileSize = header.profile.size();
    const int fds[kMaxFds] = {PictureHandover::fileOf(data).descriptor(), pixels.get(), profile.get()};
    // The time limit on the decoder's processor clock, as a meter's here would measure it, so that
    // a busy machine slows a decode without failing it; on the clock twice that, for a decoder
    // that waits instead of working. The UI thread waits no longer on the clock than on the
    // processor's: on a busy machine the picture goes beside the window, as one of more work.
    const qint64 limitMs = decodeTimeLimitMs(allowed);
    Reply reply;
    qint64 got = 0;
    // A process that ended after it was last seen never had the request: one more is started.
    // So too for one that was ending as it was sent (its other thread not yet gone): the request
    // comes back unread, as a reset.
    for (int attempt = 0;; ++attempt) {
        Failure failure;
        if (!ensureReady(Clock::now() + std::chrono::milliseconds(kDecoderStartMs), meter, &failure))
            return failure;
        if (!send(m_socket, &request, sizeof request, fds, profile.get() < 0 ? 2 : 3)) {
            const QString why = ended(Clock::now() + kEndingGrace);
            if (attempt > 0)
                return Failure{stopped(why)};
            continue;
        }
        const auto until = Clock::now() + std::chrono::milliseconds((allowed < kDecodeWork ? 1 : 2) * limitMs);
        const qint64 cpuStart = cpuNs();
        switch (waitForPacket(until, meter, cpuStart < 0 ? 0 : cpuStart + limitMs * 1000000)) {
        case -1: kill(QString()); return Failure::of(meter);
        case 0:
            kill(QString());
            if (meter.allowed() < kDecodeWork) {
                // Beyond the time of the work allowed here: as if it had done more work than that.
                meter.spend(allowed + 1);
                return Failure::of(meter);
            }
            return Failure{stopped(QStringLiteral("time limit"))};
        default: break;
        }
        got = receive(m_socket, &reply, sizeof reply);
        if (got < 0 && errno == ECONNRESET && attempt == 0) {
            ended(Clock::now() + kEndingGrace);
            continue;
        }
        break;
    }
    if (got == 0)
        return Failure{stopped(ended(Clock::now() + kEndingGrace))};
    if (got < 0 || reply.magic != kReplyMagic || reply.sequence != request.sequence)
        return Failure{stopped(kill(QStringLiteral("an answer of the wrong form")))};

    // Its count of work is its own to tell: it moves only this decode's accounts.
    const qint64 spent = std::clamp<qint64>(reply.spent, 0, allowed + 1);
    const bool retire = reply.cpuNs > qint64(kDecoderCpuSeconds) * 1000000000 - decodeTimeLimitMs(kDecodeWork) * 1000000;
    if (!reply.ok) {
        meter.spend(spent);
        const auto stop = DecodeStop(reply.stop);
        // Out of memory, it may still hold some: the next picture gets a fresh process.
        if (retire || stop == DecodeStop::NoMemory)
            this->stop();
        // Work beyond what was allowed is said in the program's own words, as its meter says it;
        // the decoder's meter may have seen it coming without counting it.
        if (stop == DecodeStop::NotHere || stop == DecodeStop::TooMuchWork) {
            if (!meter.stopped())
                meter.allows(stop == DecodeStop::NotHere ? allowed + 1 : kDecodeWork + 1);
            return Failure::of(meter);
        }
        const QString why = readableReason(reply);
        return Failure{why.isEmpty() ? QStringLiteral("cannot be decoded") : why, stop == DecodeStop::NoMemory ? stop : DecodeStop::None};
    }
    if (reply.width != want.width() || reply.height != want.height()) {
        const QString answered = QStringLiteral("it answered %1 x %2").arg(reply.width).arg(reply.height);
        const QString asked = QStringLiteral("%1 x %2 was asked").arg(want.width()).arg(want.height());
        return Failure{stopped(kill(answered + QStringLiteral(" where ") + asked))};
    }
    const auto format = QImage::Format(reply.format);
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return Failure{stopped(kill(QStringLiteral("it answered pixels of format %1").arg(reply.format)))};
    // Sealed against writes, which fails while the decoder still maps the pixels writable: from
    // here on they are what it answered, whatever it does next.
    if (fcntl(pixels.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Failure{stopped(kill(QStringLiteral("it kept the pixels open for writing")))};
    if (retire)
        this->stop();
    void* at = mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, pixels.get(), 0);
    if (at == MAP_FAILED)
        return Failure::noMemory();
    Mapping* mapping = new (std::nothrow) Mapping{at, size_t(bytes)};
    if (!mapping) {
        munmap(at, size_t(bytes));
        return Failure::noMemory();
    }
    meter.spend(std::min(spent, allowed));
    return QImage(static_cast<const uchar*>(at), want.width(), want.height(), qsizetype(want.width()) * 4, format, unmapPixels, mapping);
}

DecodeResult decodeIn(DecoderProcess& process, const PictureData& data, QSize target, WorkMeter& meter)
{
    if (process.place() == DecodePlace::InProcess)
        return target.isValid() ? data.decodeFittingHere(target, &meter) : data.decodeFullHere(&meter);
    return process.decode(data, target, meter);
}

namespace {

// The decoder processes no decode uses now, ready or starting, for the next decode on any
// thread: one is made only where every one is in use, so that there are as many as decodes run
// at once, and the UI thread finds one a decode beside the window has started.
class IdleDecoders {
public:
    std::unique_ptr<DecoderProcess> take()
    {
        std::vector<std::unique_ptr<DecoderProcess>> others; // of another executable: ended, unlocked
        std::unique_lock lock(m_mutex);
        const QString executable = m_executable.isEmpty() ? decoderExecutable() : m_executable;
        while (!m_idle.empty()) {
            // The one most recently used, the likeliest to be ready.
            std::unique_ptr<DecoderProcess> process = std::move(m_idle.back());
            m_idle.pop_back();
            if (process->executable() == executable)
                return process;
            others.push_back(std::move(process));
        }
        lock.unlock();
        return std::make_unique<DecoderProcess>(DecodePlace::Process, executable);
    }
    void give(std::unique_ptr<DecoderProcess> process)
    {
        std::unique_lock lock(m_mutex);
        if (m_idle.size() < std::size_t(kMaxDecodeThreads) + 1) {
            m_idle.push_back(std::move(process));
            return;
        }
        lock.unlock(); // ends it
    }
    void setExecutable(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        m_executable = path;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<DecoderProcess>> m_idle;
    QString m_executable;
};

IdleDecoders& idleDecoders()
{
    static IdleDecoders idle;
    return idle;
}

} // namespace

void setDecoderExecutable(const QString& path) { idleDecoders().setExecutable(path); }

DecodeResult decodeInDecoder(const PictureData& data, QSize target, WorkMeter& meter)
{
    if (decodePlace() == DecodePlace::InProcess)
        return target.isValid() ? data.decodeFittingHere(target, &meter) : data.decodeFullHere(&meter);
    std::unique_ptr<DecoderProcess> process = idleDecoders().take();
    if (meter.allowed() < kDecodeWork) {
        QString why;
        if (!process->readyNow(&why)) {
            idleDecoders().give(std::move(process));
            if (!why.isEmpty())
                return Failure{why};
            // Beside the window, where a decode may wait for the process to be ready.
            meter.allows(meter.allowed() + 1);
            return Failure::of(meter);
        }
    }
    DecodeResult result = decodeIn(*process, data, target, meter);
    idleDecoders().give(std::move(process));
    return result;
}

} // namespace fr
