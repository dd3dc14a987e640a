#include "frtest.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <fstream>
#include <iostream>
#include <unistd.h>

#include "canvas.h"
#include "controlprivate.h"
#include "events.h"
#include "formprivate.h"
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

QString accessibleNameOf(const Control& control)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widgetOf(control));
    return a ? a->text(QAccessible::Name) : QString();
}
QImage imageOf(const Surface& surface) { return surface.canvas()->image(); }
bool endRequested() { return events::endRequested(); }
std::string lastHandlerError() { return events::lastError(); }
void resetEvents() { events::resetForTesting(); }

namespace {
std::vector<std::pair<QObject*, QString>>* s_nameChanges = nullptr;

// Qt reports changes only while an assistive technology listens; the platform says whether one does.
void setListening(bool on)
{
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility())
        accessibility->setActive(on);
}
} // namespace

NameChanges::NameChanges()
{
    s_nameChanges = &m_changes;
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::NameChanged && event->accessibleInterface())
            s_nameChanges->emplace_back(event->object(), event->accessibleInterface()->text(QAccessible::Name));
    });
    setListening(true);
    if (!QAccessible::isActive())
        qFatal("this platform reports no accessibility changes");
}

NameChanges::~NameChanges()
{
    setListening(false);
    QAccessible::installUpdateHandler(nullptr);
    s_nameChanges = nullptr;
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
