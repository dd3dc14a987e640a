#include "startup/threadwaits.h"

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace fr {
namespace {

void runHere(QRunnable* runnable)
{
    const bool owned = runnable->autoDelete();
    runnable->run();
    if (owned)
        delete runnable;
}

} // namespace

bool threadCanStart()
{
    pthread_t thread{};
    void* (*const nothing)(void*) = [](void*) -> void* { return nullptr; };
    if (pthread_create(&thread, nullptr, nothing, nullptr) != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

void keepQtFromWaitingForThreads() {}

bool displayIsRead()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || threadCanStart())
        return true;
    // No thread can start now; the one Qt started for the display may have been the last. It is
    // the only thread Qt has started by now, and it may not carry its name yet.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1;
}

} // namespace fr

// Qt's own functions, defined here again: a definition in the program comes before the one in
// Qt's library for Qt's libraries too, so these are the ones Qt calls.

// Qt's painting, scaling and conversions hand a pool the pieces of one piece of work and wait
// until all are done; done here, one after another, they give the same pixels, and no piece
// waits for a thread that may never start. Nothing else in the programs hands a pool work.
void QThreadPool::start(QRunnable* runnable, int /*priority*/)
{
    if (runnable)
        fr::runHere(runnable);
}

#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
// What Qt 6.4's painting calls, with its pieces as functions.
void QThreadPool::start(
    std::function<void()> functionToRun, int /*priority*/) // NOLINT(performance-unnecessary-value-param): Qt's signature
{
    if (functionToRun)
        functionToRun();
}
#endif

// Qt's D-Bus connections are made by a manager thread that the first of them starts, and every
// call waits for it. Until one has been seen to start, the session bus is one not connected.
QDBusConnection QDBusConnection::sessionBus()
{
    using Connect = QDBusConnection (*)();
    static const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "_ZN15QDBusConnection10sessionBusEv"));
    static std::atomic<bool> managerRuns{false};
    if (!connect)
        return QDBusConnection(QString());
    if (!managerRuns.load()) {
        // The probe's thread is gone again before the manager's starts: within the process
        // nothing else starts a thread meanwhile, so there is room for it.
        if (!fr::threadCanStart())
            return QDBusConnection(QString());
        managerRuns = true;
    }
    return connect();
}
