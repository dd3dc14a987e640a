#include "decodepool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fr {

// A window has a few frames and each has one decode that matters; more threads than that only
// cost their stacks and memory arenas.
constexpr int kMaxDecodeThreads = 4;

// Fields other than the flag and the job belong to the UI thread.
struct DecodeTask {
    CancelFlag cancelled{false};
    DecodeJob job;              // taken by the thread that runs it
    DecodeCallback done;
    QPointer<QObject> context;
    bool over = false;          // the callback ran, or the task was dropped
};

namespace {

const QEvent::Type kResultsWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());

DecodeResult runJob(DecodeTask& task)
{
    DecodeResult result;
    const DecodeJob job = std::move(task.job);
    task.job = nullptr;
    try {
        result.image = job(task.cancelled, &result.why);
    } catch (const std::bad_alloc&) {
        result.image = QImage();
        result.why = QStringLiteral("not enough memory");
    } catch (const std::exception& e) {
        result.image = QImage();
        result.why = QString::fromLocal8Bit(e.what());
    }
    if (result.image.isNull() && result.why.isEmpty())
        result.why = QStringLiteral("cannot be decoded");
    return result;
}

void endTask(DecodeTask& task)
{
    task.cancelled = true;
    task.done = nullptr;
    task.context.clear();
    task.over = true;
}

class Pool {
public:
    ~Pool() { stopThreads(); }

    std::shared_ptr<DecodeTask> submit(QObject* context, DecodeJob job, DecodeCallback done);
    void shutdown();
    bool deliver(QEvent* e); // on the UI thread; false for an event of another kind
    int inFlight()
    {
        std::lock_guard lock(m_mutex);
        return m_inFlight;
    }
    DecodePoolStats stats()
    {
        std::lock_guard lock(m_mutex);
        DecodePoolStats s = m_stats;
        s.threads = int(m_threads.size());
        return s;
    }
    int limit()
    {
        std::lock_guard lock(m_mutex);
        return int(maxThreads());
    }
    void setLimit(int threads)
    {
        std::lock_guard lock(m_mutex);
        m_limit = std::max(0, threads);
        m_cannotGrow = false;
    }

private:
    struct Result {
        std::shared_ptr<DecodeTask> task;
        DecodeResult result;
    };

    void work(std::size_t index);
    bool grow(); // under m_mutex; false when no thread could be started
    void hand(std::shared_ptr<DecodeTask> task, DecodeResult result); // under m_mutex
    std::vector<std::shared_ptr<DecodeTask>> stopThreads();
    std::size_t maxThreads() const
    {
        if (m_limit > 0)
            return std::size_t(m_limit);
        return std::clamp(QThread::idealThreadCount(), 1, kMaxDecodeThreads);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<DecodeTask>> m_running; // by worker
    std::deque<std::shared_ptr<DecodeTask>> m_queue;
    std::deque<Result> m_results;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    bool m_cannotGrow = false; // a thread could not be started: work with those there are
    int m_limit = 0;
    int m_inFlight = 0;
    DecodePoolStats m_stats;

    // Results reach the UI thread through m_results, and a bare event only wakes it up: no data
    // of ours travels inside Qt's event queue.
    QObject* m_receiver = nullptr;
    bool m_wakePosted = false;
    QPointer<QObject> m_receiverAlive; // UI thread only
};

Pool& pool()
{
    static Pool p;
    return p;
}

// Lives on the UI thread as a child of the application, so it goes with it.
class Receiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override { return pool().deliver(e) || QObject::event(e); }
};

std::shared_ptr<DecodeTask> Pool::submit(QObject* context, DecodeJob job, DecodeCallback done)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        throw std::logic_error("pictures are decoded for the UI thread of a running application");
    if (!context || context->thread() != app->thread())
        throw std::logic_error("a decode needs a context on the UI thread");
    auto task = std::make_shared<DecodeTask>();
    task->job = std::move(job);
    task->done = std::move(done);
    task->context = context;
    if (!m_receiverAlive)
        m_receiverAlive = new Receiver(app);

    std::unique_lock lock(m_mutex);
    m_receiver = m_receiverAlive.data();
    ++m_inFlight;
    if (m_queue.size() + 1 > m_idle && !grow() && m_threads.empty()) {
        // No thread at all: the job runs here rather than wait for one that does not exist.
        ++m_stats.ran;
        lock.unlock();
        DecodeResult result = runJob(*task);
        lock.lock();
        hand(task, std::move(result));
        return task;
    }
    m_queue.push_back(task);
    lock.unlock();
    m_wake.notify_one();
    return task;
}

bool Pool::grow()
{
    if (m_cannotGrow || m_stopping || m_threads.size() >= maxThreads())
        return false;
    try {
        m_threads.reserve(maxThreads());
        m_running.reserve(maxThreads());
        m_running.emplace_back();
        try {
            m_threads.emplace_back(&Pool::work, this, m_threads.size());
        } catch (...) {
            m_running.pop_back();
            throw;
        }
    } catch (const std::exception&) {
        // std::system_error when the system gives no more threads (a capped address space or
        // process count), bad_alloc when not even the thread's state fits.
        m_cannotGrow = true;
        return false;
    }
    return true;
}

void Pool::work(std::size_t index)
{
    pthread_setname_np(pthread_self(), "fr-decode");
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stopping && m_queue.empty()) {
            ++m_idle;
            m_wake.wait(lock);
            --m_idle;
        }
        if (m_stopping)
            return;
        std::shared_ptr<DecodeTask> task = std::move(m_queue.front());
        m_queue.pop_front();
        if (task->cancelled) {
            ++m_stats.skipped;
            ++m_stats.finished;
            --m_inFlight;
            task->job = nullptr;
            continue;
        }
        ++m_stats.ran;
        m_running[index] = task;
        lock.unlock();
        DecodeResult result = runJob(*task);
        lock.lock();
        m_running[index] = nullptr;
        hand(std::move(task), std::move(result));
    }
}

void Pool::hand(std::shared_ptr<DecodeTask> task, DecodeResult result)
{
    ++m_stats.finished;
    if (task->cancelled || m_stopping) {
        --m_inFlight;
        return;
    }
    m_results.push_back({std::move(task), std::move(result)});
    if (!m_wakePosted) {
        m_wakePosted = true;
        QCoreApplication::postEvent(m_receiver, new QEvent(kResultsWaiting));
    }
}

bool Pool::deliver(QEvent* e)
{
    std::unique_lock lock(m_mutex);
    // Looked at under the lock: the worker made the event under it, and a thread checker that
    // cannot see inside Qt's event queue sees the order here.
    if (e->type() != kResultsWaiting)
        return false;
    // One result at a time, so that a callback that cancels or shuts down sees the rest.
    for (;;) {
        if (!lock.owns_lock())
            lock.lock();
        if (m_results.empty()) {
            m_wakePosted = false;
            return true;
        }
        Result r = std::move(m_results.front());
        m_results.pop_front();
        --m_inFlight;
        const bool wanted = !r.task->cancelled && r.task->context && r.task->done;
        if (wanted)
            ++m_stats.delivered;
        lock.unlock();
        DecodeTask& task = *r.task;
        DecodeCallback done = std::move(task.done);
        endTask(task);
        if (wanted)
            done(std::move(r.result));
    }
}

std::vector<std::shared_ptr<DecodeTask>> Pool::stopThreads()
{
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<DecodeTask>> tasks;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& t : m_running)
            if (t) {
                t->cancelled = true;
                tasks.push_back(t);
            }
        for (auto& t : m_queue)
            tasks.push_back(std::move(t));
        m_queue.clear();
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(m_mutex);
    m_running.clear();
    m_stopping = false;
    m_cannotGrow = false;
    return tasks;
}

void Pool::shutdown()
{
    std::vector<std::shared_ptr<DecodeTask>> tasks = stopThreads();
    std::deque<Result> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
        m_inFlight = 0;
        m_wakePosted = false; // a wake-up still queued finds nothing and does no harm
    }
    // Callbacks and contexts belong to the UI thread, where this runs.
    for (auto& t : tasks)
        endTask(*t);
    for (auto& r : results)
        endTask(*r.task);
}

} // namespace

void DecodeTicket::cancel()
{
    if (!m_task)
        return;
    endTask(*m_task);
}

bool DecodeTicket::pending() const { return m_task && !m_task->over; }

DecodeTicket submitDecode(QObject* context, DecodeJob job, DecodeCallback done)
{
    return DecodeTicket(pool().submit(context, std::move(job), std::move(done)));
}

void shutdownDecodePool() { pool().shutdown(); }
int decodesInFlight() { return pool().inFlight(); }
DecodePoolStats decodePoolStats() { return pool().stats(); }
void setDecodeThreadLimit(int threads) { pool().setLimit(threads); }
int decodeThreadLimit() { return pool().limit(); }

} // namespace fr
