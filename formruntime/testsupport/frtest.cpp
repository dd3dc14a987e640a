#include "frtest.h"

#include <QBuffer>
#include <fstream>
#include <iostream>
#include <unistd.h>

#include "canvas.h"
#include "controlprivate.h"
#include "events.h"
#include "formprivate.h"
#include "imagewidget.h"
#include "randomsource.h"

namespace fr::test {

void useOffscreenPlatform() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

void scriptRnd(std::vector<float> values) { scriptRandom(std::move(values)); }
std::size_t scriptedRndLeft() { return scriptedRemaining(); }

float rndForCard(int card)
{
    // The middle of the card's twelfth of [0, 1), so Int(r * 12) + 2 gives card exactly.
    return (static_cast<float>(card - 2) + 0.5f) / 12.0f;
}

QWidget* widgetOf(const Control& control) { return control.d()->widget; }
QWidget* windowOf(const Form& form) { return form.d()->window.get(); }
QImage imageOf(const Surface& surface) { return surface.canvas()->image(); }
QImage shownImage(const Image& image) { return static_cast<const ImageWidget*>(widgetOf(image))->shown(); }

bool waitForPictures(int timeoutMs)
{
    // Pictures are decoded on the caller's thread today, so only the repaints they queued wait.
    (void)timeoutMs;
    QCoreApplication::processEvents();
    return true;
}
bool endRequested() { return events::endRequested(); }
std::string lastHandlerError() { return events::lastError(); }
void resetEvents() { events::resetForTesting(); }

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

long residentKib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long soak(int clicks, const std::function<void(int)>& step)
{
    long warm = residentKib();
    for (int i = 0; i < clicks; ++i) {
        step(i);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
        if (i == 99)
            warm = residentKib();
    }
    QCoreApplication::processEvents();
    const long growth = residentKib() - warm;
    qInfo("resident memory grew by %ld KiB after the first 100 of %d clicks", growth, clicks);
    return growth;
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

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
