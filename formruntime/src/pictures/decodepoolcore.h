#pragma once

// The decode pool's task and its core, shared by decodepool.cpp (submitting, delivering, the UI
// thread's share) and decodethreads.cpp (the decode threads and side work's). Not for any other
// file: the pool's callers see decodepool.h.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pictures/budget.h"
#include "pictures/decodepool.h"
#include "pictures/sidework.h"

namespace fr {

// Fields other than the flag and the job belong to the UI thread, those marked so to the pool's
// mutex.
struct DecodeTask {
    CancelFlag cancelled{false};
    DecodeJob job; // run by one thread at a time, dropped after its last run
    DecodeCallback done;
    QPointer<QObject> context;
    bool over = false;       // the callback ran, or the task was dropped
    bool othersRan = false;  // (mutex) another job ran during its run
    qint64 waitingSince = 0; // (mutex) on the pool's clock, since it waits for a thread
};

using TaskQueue = std::deque<std::shared_ptr<DecodeTask>>;

class PoolCore : public SideTaker {
public:
    PoolCore() { m_clock.start(); }
    ~PoolCore() { stopThreads(); }

    std::shared_ptr<DecodeTask> submit(QObject* context, DecodeJob job, DecodeCallback done, DecodeWhere where);
    void shutdown();
    bool event(QEvent* e); // on the UI thread; false for an event of another kind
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
        s.sideThreads = int(m_sideThreads.size());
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
        m_nextGrow = 0;
    }
    qint64 inlineLeft() const { return std::max<qint64>(0, kInlineWork - m_inlineSpent); }
    void spendInline(qint64 units);
    bool offer(const std::shared_ptr<SideTask>& side) override; // true when a side thread is to take it
    void join(SideTask& side) override;

private:
    struct Delivery {
        std::shared_ptr<DecodeTask> task;
        DecodeResult result;
    };

    void work(std::size_t index);
    void sideWork();                                        // a thread of side work's own
    bool grow();                                            // under m_mutex; false when no thread was started
    bool growSide();                                        // under m_mutex; the same, for side work
    std::shared_ptr<DecodeTask> next(bool* alone);          // under m_mutex; the task a worker runs next
    std::shared_ptr<DecodeTask> takeLive(TaskQueue& queue); // under m_mutex
    // Runs task with the lock released, and settles its result; under m_mutex before and after.
    // Returns the work the job took, as counted or as measured, whichever is more.
    qint64 run(std::unique_lock<std::mutex>& lock, std::shared_ptr<DecodeTask> task, qint64 allowed, bool alone,
        std::shared_ptr<DecodeTask>* slot);
    void hand(std::shared_ptr<DecodeTask> task, DecodeResult result); // under m_mutex
    void deliver();
    void runHere();
    void waitForThread(); // a timer's tick, while jobs wait for a thread
    void post(QEvent::Type type) { QCoreApplication::postEvent(m_receiver, new QEvent(type)); }
    void ensureReceiver();
    std::vector<std::shared_ptr<DecodeTask>> stopThreads();
    std::size_t maxThreads() const
    {
        if (m_limit > 0)
            return std::size_t(m_limit);
        return std::clamp(QThread::idealThreadCount(), 1, kMaxDecodeThreads);
    }
    // Side work takes little memory, so it has threads of its own beside the decode threads, as
    // many as make one a core with them (or the limit set, for both together).
    std::size_t maxAllThreads() const
    {
        if (m_limit > 0)
            return std::size_t(m_limit);
        return std::size_t(std::max(QThread::idealThreadCount(), 1));
    }
    void runSide(std::unique_lock<std::mutex>& lock); // the first side work waiting, under m_mutex

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QElapsedTimer m_clock;
    std::vector<std::thread> m_threads;
    std::vector<std::thread> m_sideThreads;
    std::vector<std::shared_ptr<DecodeTask>> m_running; // by worker
    TaskQueue m_queue;                                  // in the order submitted
    TaskQueue m_forThread;                              // too much work for the UI thread
    TaskQueue m_alone;                                  // failed for memory beside other jobs: each runs again with none beside
    std::deque<Delivery> m_results;
    std::deque<std::shared_ptr<SideTask>> m_side; // waiting, in the order offered
    std::condition_variable m_sideDone;
    std::condition_variable m_sideWake;
    std::size_t m_idle = 0;
    std::size_t m_sideIdle = 0;
    int m_active = 0;            // jobs running now, anywhere
    bool m_aloneRunning = false; // and that one runs alone
    bool m_stopping = false;
    qint64 m_nextGrow = 0; // on m_clock: no thread is tried before, after one could not start
    int m_limit = 0;
    int m_inFlight = 0;
    DecodePoolStats m_stats;

    // Results reach the UI thread through m_results, and a bare event only wakes it up: no data
    // of ours travels inside Qt's event queue.
    QObject* m_receiver = nullptr;
    bool m_wakePosted = false;
    // UI thread only.
    QPointer<QObject> m_receiverAlive;
    bool m_runHerePosted = false;
    int m_waitTimer = 0;
    qint64 m_inlineSpent = 0;
    bool m_refillPosted = false;
};

} // namespace fr
