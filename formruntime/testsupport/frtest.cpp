#include "frtest.h"

#include <QDir>
#include <climits>
#include <cstdlib>
#include <QElapsedTimer>
#include <QBuffer>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <fstream>
#include <malloc.h>
#include <iostream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "canvas.h"
#include "controlprivate.h"
#include "events.h"
#include "formprivate.h"
#include "internals.h"
#include "pictures/decodepool.h"
#include "imagewidget.h"
#include "randomsource.h"
#include "accessibility.h"
#include "runtime.h"

namespace fr::test {

void useOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test reads a handler's error from standard error; a box would wait for a click.
    events::setErrorBoxes(false);
}

void scriptRnd(std::vector<float> values) { scriptRandom(std::move(values)); }
std::size_t scriptedRndLeft() { return scriptedRemaining(); }

QWidget* widgetOf(const Control& control) { return Internals::of(control).widget; }
QWidget* windowOf(const Form& form) { return Internals::of(form).window.get(); }
const PictureData* pictureDataOf(const Picture& picture) { return Internals::dataOf(picture).get(); }

QString accessibleNameOf(const Control& control)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widgetOf(control));
    return a ? a->text(QAccessible::Name) : QString();
}
QImage imageOf(const Surface& surface) { return Internals::canvasOf(surface).image(); }
QImage shownImage(const Image& image) { return Internals::of(image).widgetAs<ImageWidget>()->shown(); }

bool endRequested() { return events::endRequested(); }
QByteArray twoFrameGif()
{
    // Header, a two-entry colour table (red, blue), a loop extension, then two frames whose
    // one pixel takes entry 0 and entry 1 (LZW codes clear, index, end in three bits).
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF,
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
        0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

std::string lastHandlerError() { return events::lastError(); }
void resetEvents() { events::resetForTesting(); }

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

namespace {
ScreenReaderLog* s_log = nullptr;

// Qt reports changes only while an assistive technology listens; the platform says whether one does.
void setListening(bool on)
{
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility())
        accessibility->setActive(on);
}
} // namespace

ScreenReaderLog::ScreenReaderLog()
{
    if (s_log)
        qFatal("one screen reader log at a time");
    s_log = this;
    initRuntime(); // which puts its filter between Qt and the platform; the log hears what passes
    listenBehindFilter([](QAccessibleEvent* event) {
        QAccessibleInterface* a = event->accessibleInterface();
        Heard heard{event->type(), event->object(), a ? a->text(QAccessible::Name) : QString()};
        // Orca 43 speaks a notification as it becomes showing; newer Qt announces instead.
        if (event->type() == QAccessible::ObjectShow && a && a->role() == QAccessible::Notification)
            s_log->m_announcements << heard.name;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement)
            s_log->m_announcements << static_cast<QAccessibleAnnouncementEvent*>(event)->message();
#endif
        s_log->m_events.push_back(std::move(heard));
        if (QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility())
            bridge->notifyAccessibilityUpdate(event);
    });
    setListening(true);
    if (!QAccessible::isActive())
        qFatal("this platform reports no accessibility changes");
}

ScreenReaderLog::~ScreenReaderLog()
{
    setListening(false);
    listenBehindFilter(nullptr);
    s_log = nullptr;
}

std::vector<std::pair<QObject*, QString>> ScreenReaderLog::nameChanges() const
{
    std::vector<std::pair<QObject*, QString>> changes;
    for (const Heard& heard : m_events) {
        if (heard.type == QAccessible::NameChanged)
            changes.emplace_back(heard.object, heard.name);
    }
    return changes;
}

namespace {
// The first two fields of /proc/self/statm, in KiB: the address space and what of it is resident.
std::pair<long, long> statmKib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    const long pageKib = sysconf(_SC_PAGESIZE) / 1024;
    return {pages * pageKib, resident * pageKib};
}
} // namespace

long residentKib() { return statmKib().second; }
long virtualKib() { return statmKib().first; }

void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
}

long peakResidentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

long soak(int clicks, const std::function<void(int)>& step)
{
    // Memory is read with no picture on its way and freed memory handed back, so the figure
    // holds what the program keeps, not how far the decode threads happened to have got; the
    // decode threads start again sharing one malloc arena, whose free pages trim cleanly. The
    // least of a few readings near the start and near the end is compared, which a passing
    // peak cannot move.
    stopPictures();
    mallopt(M_ARENA_MAX, 1);
    auto settled = [] {
        waitForPictures();
        malloc_trim(0);
        return residentKib();
    };
    const int every = std::max(1, clicks / 20);
    long warm = LONG_MAX, late = LONG_MAX;
    for (int i = 0; i < clicks; ++i) {
        step(i);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
        if (i >= 99 && (i - 99) % every == 0 && i < 99 + 4 * every)
            warm = std::min(warm, settled());
        if (i >= clicks - 4 * every && (clicks - 1 - i) % every == 0)
            late = std::min(late, settled());
    }
    const long growth = late - warm;
    qInfo("resident memory grew by %ld KiB after the first 100 of %d clicks", growth, clicks);
    return growth;
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

ScratchFolder::ScratchFolder() : m_old(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

ScratchFolder::~ScratchFolder() { QDir::setCurrent(m_old); }
bool waitForPictures(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (decodesInFlight() == 0)
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        // A job dropped on a worker wakes nobody, so this looks again soon rather than blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void stopPictures() { shutdownDecodePool(); }
bool decodesPending() { return decodesInFlight() > 0; }
void setDecodeThreads(int threads) { setDecodeThreadLimit(threads); }
int decodeThreads() { return decodeThreadLimit(); }

int runInChild(const std::function<int()>& body)
{
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

LongestGap::LongestGap()
{
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_tick.start();
}

double LongestGap::ms() const { return std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6 - m_last); }

StderrCapture::StderrCapture() : m_saved(-1), m_file(std::tmpfile())
{
    std::cerr.flush();
    std::fflush(stderr);
    if (m_file) {
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
}

StderrCapture::~StderrCapture()
{
    std::cerr.flush();
    std::fflush(stderr);
    if (m_saved >= 0) {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }
    if (m_file)
        std::fclose(m_file);
}

std::string StderrCapture::text() const
{
    std::cerr.flush();
    std::fflush(stderr);
    if (!m_file)
        return {};
    // pread leaves the offset alone: standard error shares it and goes on writing at the end.
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = pread(fileno(m_file), buf, sizeof buf, off_t(all.size()))) > 0)
        all.append(buf, size_t(n));
    return all;
}

} // namespace fr::test
