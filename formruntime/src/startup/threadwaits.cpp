#include "startup/threadwaits.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <vector>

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

bool threadsCanStart(int count)
{
    // All at once: each waits until the last has started, or one could not.
    std::atomic<bool> go{false};
    void* (*const waitForGo)(void*) = [](void* flag) -> void* {
        auto& released = *static_cast<std::atomic<bool>*>(flag);
        released.wait(false);
        return nullptr;
    };
    std::vector<pthread_t> started;
    bool all = true;
    for (int i = 0; i < count && all; ++i) {
        pthread_t thread{};
        all = pthread_create(&thread, nullptr, waitForGo, &go) == 0;
        if (all)
            started.push_back(thread);
    }
    go = true;
    go.notify_all();
    for (const pthread_t thread : started)
        pthread_join(thread, nullptr);
    return all;
}

bool threadCanStart() { return threadsCanStart(1); }

void keepQtFromWaitingForThreads() {}

bool displayReaderRuns()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "QXcbEventQueue")
            return true;
    }
    return false;
}

bool displayIsRead()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || threadCanStart())
        return true;
    // No thread can start now; the one Qt started for the display may have been the last, or
    // another (D-Bus's manager, which Qt 6.8 starts first) may have taken it. The reader names
    // itself once it runs, a moment after its start.
    QElapsedTimer waited;
    waited.start();
    while (!displayReaderRuns()) {
        if (waited.elapsed() > 500)
            return false;
        QThread::msleep(5);
    }
    return true;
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
        // The probe's threads are gone again before the manager's starts: within the process
        // nothing else starts a thread meanwhile, so there is room for it. Before the display's
        // reader runs (Qt 6.8 connects first), there must be room for that one too: a window
        // matters more than the screen reader's bridge.
        if (!fr::threadsCanStart(fr::displayReaderRuns() ? 1 : 2))
            return QDBusConnection(QString());
        managerRuns = true;
    }
    return connect();
}
