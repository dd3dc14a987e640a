#include "pictures/decodepool.h"
#include "pictures/decodepoolcore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/runtimestate.h"

namespace fr {

// glibc gives each thread that allocates an arena of its own, 64 MiB of address space held for
// the life of the process, and a block freed there serves only that arena's threads. Under a
// capped address space the decode threads' arenas would take the room of a decode: one that
// failed for memory beside others, run again alone on another thread, could find the memory the
// others gave back still held in their arenas and fail again. So every thread shares one arena,
// set before the first thread starts: what one decode gives back serves the next, whichever
// thread runs it.
#ifdef M_ARENA_MAX
[[maybe_unused]] const int kOneMallocArena = mallopt(M_ARENA_MAX, 1);
#endif

namespace {

const QEvent::Type kResultsWaiting = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kRunHere = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kRefillInlineWork = static_cast<QEvent::Type>(QEvent::registerEventType());

DecodeResult runJob(DecodeTask& task, WorkMeter& meter)
{
    try {
        DecodeResult result = task.job(meter);
        if (!result && result.why().isEmpty())
            return Failure{QStringLiteral("cannot be decoded"), result.stop()};
        return result;
    } catch (const std::bad_alloc&) {
        return Failure::noMemory();
    } catch (const std::exception& e) {
        return Failure{QString::fromLocal8Bit(e.what())};
    }
}

void endTask(DecodeTask& task)
{
    task.cancelled = true;
    task.done = nullptr;
    task.context.clear();
    task.over = true;
}

} // namespace

// The runtime's state owns the pool (runtimestate.h), by this name.
class DecodePool final : public PoolCore {};

namespace {

void deleteDecodePool(DecodePool* pool) { delete pool; }

PoolCore& pool()
{
    auto& owned = runtimeState().decodePool;
    if (!owned)
        owned = {new DecodePool, deleteDecodePool};
    return *owned;
}

// Lives on the UI thread as a child of the application, so it goes with it.
class Receiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override { return pool().event(e) || QObject::event(e); }
};

} // namespace

void PoolCore::ensureReceiver()
{
    if (!m_receiverAlive) {
        m_receiverAlive = new Receiver(QCoreApplication::instance());
        m_runHerePosted = m_refillPosted = false;
        m_waitTimer = 0;
    }
    std::lock_guard lock(m_mutex);
    m_receiver = m_receiverAlive.data();
}

std::shared_ptr<DecodeTask> PoolCore::submit(QObject* context, DecodeJob job, DecodeCallback done, DecodeWhere where)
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
    ensureReceiver();

    std::unique_lock lock(m_mutex);
    ++m_inFlight;
    if (where == DecodeWhere::OnAThread) {
        task->waitingSince = std::max<qint64>(1, m_clock.elapsed());
        m_forThread.push_back(task);
    } else {
        m_queue.push_back(task);
    }
    if (m_queue.size() + m_forThread.size() > m_idle)
        grow();
    const bool noThread = m_threads.empty();
    lock.unlock();
    if (noThread && where == DecodeWhere::OnAThread) {
        if (m_waitTimer == 0)
            m_waitTimer = m_receiverAlive->startTimer(int(kGrowRetryMs));
    } else if (noThread && !m_runHerePosted) {
        // No thread at all: the job runs here, from the event loop, rather than wait for one
        // that does not exist.
        m_runHerePosted = true;
        post(kRunHere);
    }
    m_wake.notify_one();
    return task;
}

qint64 PoolCore::run(
    std::unique_lock<std::mutex>& lock, std::shared_ptr<DecodeTask> task, qint64 allowed, bool alone, std::shared_ptr<DecodeTask>* slot)
{
    for (const auto& other : m_running)
        if (other)
            other->othersRan = true;
    task->othersRan = m_active > 0;
    ++m_active;
    m_aloneRunning = alone;
    ++m_stats.ran;
    if (task->waitingSince > 0 || alone)
        ++m_stats.ranAgain;
    if (slot)
        *slot = task;
    lock.unlock();
    WorkMeter meter(&task->cancelled, allowed);
    DecodeResult result = runJob(*task, meter);
    lock.lock();
    if (slot)
        *slot = nullptr;
    --m_active;
    if (alone)
        m_aloneRunning = false;
    if (m_active == 0 && (!m_alone.empty() || alone))
        m_wake.notify_all();
    if (!result && !task->cancelled && !m_stopping) {
        if (result.stop() == DecodeStop::NotHere) {
            task->waitingSince = std::max<qint64>(1, m_clock.elapsed());
            m_forThread.push_back(std::move(task));
            m_wake.notify_one();
            return meter.taken();
        }
        if (result.stop() == DecodeStop::NoMemory && task->othersRan && !alone) {
            m_alone.push_back(std::move(task));
            if (m_active == 0)
                m_wake.notify_all();
            return meter.taken();
        }
    }
    task->job = nullptr;
    hand(std::move(task), std::move(result));
    return meter.taken();
}

void PoolCore::hand(std::shared_ptr<DecodeTask> task, DecodeResult result)
{
    ++m_stats.finished;
    if (task->cancelled || m_stopping) {
        --m_inFlight;
        return;
    }
    m_results.push_back({std::move(task), std::move(result)});
    if (!m_wakePosted) {
        m_wakePosted = true;
        post(kResultsWaiting);
    }
}

bool PoolCore::event(QEvent* e)
{
    QEvent::Type type;
    {
        // Looked at under the lock: a worker made the event under it, and a thread checker that
        // cannot see inside Qt's event queue sees the order here.
        std::lock_guard lock(m_mutex);
        type = e->type();
    }
    if (type == kResultsWaiting) {
        deliver();
    } else if (type == kRunHere) {
        m_runHerePosted = false;
        runHere();
    } else if (type == kRefillInlineWork) {
        m_refillPosted = false;
        m_inlineSpent = 0;
    } else if (type == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == m_waitTimer) {
        waitForThread();
    } else {
        return false;
    }
    return true;
}

void PoolCore::deliver()
{
    std::unique_lock lock(m_mutex);
    // One result at a time, so that a callback that cancels or shuts down sees the rest.
    for (;;) {
        if (!lock.owns_lock())
            lock.lock();
        if (m_results.empty()) {
            m_wakePosted = false;
            return;
        }
        Delivery r = std::move(m_results.front());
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

void PoolCore::runHere()
{
    if (inlineLeft() < kInlineWork) {
        // What a handler decoded here comes back after this turn: the job waits for it.
        spendInline(0);
        m_runHerePosted = true;
        post(kRunHere);
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_threads.empty() || grow()) {
        lock.unlock();
        m_wake.notify_all();
        return;
    }
    std::shared_ptr<DecodeTask> task = m_stopping ? nullptr : takeLive(m_queue);
    const qint64 spent = task ? run(lock, std::move(task), inlineLeft(), false, nullptr) : 0;
    const bool more = !m_queue.empty() && !m_stopping;
    const bool waiting = !m_forThread.empty();
    lock.unlock();
    if (spent > 0)
        spendInline(spent);
    // One job a turn, so that the window answers between them.
    if (more) {
        m_runHerePosted = true;
        post(kRunHere);
    }
    if (waiting && m_waitTimer == 0)
        m_waitTimer = m_receiverAlive->startTimer(int(kGrowRetryMs));
}

void PoolCore::waitForThread()
{
    std::unique_lock lock(m_mutex);
    // A job cancelled while it waits is over at once, not when the wait would have ended.
    const auto cancelled = std::remove_if(m_forThread.begin(), m_forThread.end(), [this](const auto& task) {
        if (!task->cancelled)
            return false;
        ++m_stats.skipped;
        ++m_stats.finished;
        --m_inFlight;
        task->job = nullptr;
        return true;
    });
    m_forThread.erase(cancelled, m_forThread.end());
    if (m_threads.empty())
        grow();
    if (!m_threads.empty() || m_forThread.empty()) {
        lock.unlock();
        m_wake.notify_all();
        m_receiverAlive->killTimer(m_waitTimer);
        m_waitTimer = 0;
        return;
    }
    const qint64 now = m_clock.elapsed();
    while (!m_forThread.empty() && now - m_forThread.front()->waitingSince >= kThreadWaitMs) {
        std::shared_ptr<DecodeTask> task = std::move(m_forThread.front());
        m_forThread.pop_front();
        task->job = nullptr;
        const QString why = QStringLiteral("too much work to decode on the UI thread, and no decode thread could be started for %1 s");
        hand(std::move(task), Failure{why.arg(kThreadWaitMs / 1000)});
    }
}

void PoolCore::spendInline(qint64 units)
{
    m_inlineSpent += units;
    if (!m_refillPosted) {
        ensureReceiver();
        m_refillPosted = true;
        post(kRefillInlineWork);
    }
}

void PoolCore::shutdown()
{
    std::vector<std::shared_ptr<DecodeTask>> tasks = stopThreads();
    std::deque<Delivery> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
        m_inFlight = 0;
        m_wakePosted = false; // a wake-up still queued finds nothing and does no harm
    }
    if (m_waitTimer != 0 && m_receiverAlive)
        m_receiverAlive->killTimer(m_waitTimer);
    m_waitTimer = 0;
    // Callbacks and contexts belong to the UI thread, where this runs.
    for (auto& t : tasks)
        endTask(*t);
    for (auto& r : results)
        endTask(*r.task);
}

void DecodeTicket::cancel()
{
    if (!m_task)
        return;
    endTask(*m_task);
}

bool DecodeTicket::pending() const { return m_task && !m_task->over; }

DecodeTicket submitDecode(QObject* context, DecodeJob job, DecodeCallback done, DecodeWhere where)
{
    return DecodeTicket(pool().submit(context, std::move(job), std::move(done), where));
}

void shutdownDecodePool() { pool().shutdown(); }
int decodesInFlight() { return pool().inFlight(); }
DecodePoolStats decodePoolStats() { return pool().stats(); }
void setDecodeThreadLimit(int threads) { pool().setLimit(threads); }
int decodeThreadLimit() { return pool().limit(); }
qint64 inlineWorkLeft() { return pool().inlineLeft(); }
void spendInlineWork(qint64 units) { pool().spendInline(units); }

} // namespace fr
