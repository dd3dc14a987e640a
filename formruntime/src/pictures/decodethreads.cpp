#include <pthread.h>
#include <stdexcept>

#include "pictures/decodepoolcore.h"

// The pool's threads: decode threads, which take jobs (and side work when none is waiting), and
// side work's own, which take only that; each started as work comes, within the limit.

namespace fr {

bool PoolCore::grow()
{
    // Side threads never keep a decode thread from starting, but under a limit set.
    const bool limited = m_limit > 0 && m_threads.size() + m_sideThreads.size() >= std::size_t(m_limit);
    if (m_stopping || m_threads.size() >= maxThreads() || limited || m_clock.elapsed() < m_nextGrow)
        return false;
    try {
        m_threads.reserve(maxThreads());
        m_running.reserve(maxThreads());
        m_running.emplace_back();
        try {
            m_threads.emplace_back(&PoolCore::work, this, m_threads.size());
        } catch (...) {
            m_running.pop_back();
            throw;
        }
    } catch (const std::exception&) {
        // std::system_error when the system gives no more threads (a capped address space or
        // process count), bad_alloc when not even the thread's state fits. Tried again later.
        m_nextGrow = m_clock.elapsed() + kGrowRetryMs;
        return false;
    }
    m_nextGrow = 0;
    return true;
}

bool PoolCore::growSide()
{
    if (m_stopping || m_threads.size() + m_sideThreads.size() >= maxAllThreads() || m_clock.elapsed() < m_nextGrow)
        return false;
    try {
        m_sideThreads.reserve(maxAllThreads());
        m_sideThreads.emplace_back(&PoolCore::sideWork, this);
    } catch (const std::exception&) {
        // As in grow(): the work is done by its job's join meanwhile.
        m_nextGrow = m_clock.elapsed() + kGrowRetryMs;
        return false;
    }
    m_nextGrow = 0;
    return true;
}

std::shared_ptr<DecodeTask> PoolCore::takeLive(TaskQueue& queue)
{
    while (!queue.empty()) {
        std::shared_ptr<DecodeTask> task = std::move(queue.front());
        queue.pop_front();
        if (!task->cancelled)
            return task;
        ++m_stats.skipped;
        ++m_stats.finished;
        --m_inFlight;
        task->job = nullptr;
    }
    return nullptr;
}

std::shared_ptr<DecodeTask> PoolCore::next(bool* alone)
{
    *alone = false;
    if (m_aloneRunning)
        return nullptr;
    // A job to run alone waits for the others to end, and nothing new starts meanwhile.
    if (std::shared_ptr<DecodeTask> task = m_active == 0 ? takeLive(m_alone) : nullptr) {
        *alone = true;
        return task;
    }
    if (!m_alone.empty())
        return nullptr;
    if (std::shared_ptr<DecodeTask> task = takeLive(m_forThread))
        return task;
    return takeLive(m_queue);
}

void PoolCore::work(std::size_t index)
{
    pthread_setname_np(pthread_self(), "fr-decode");
    setThreadSideTaker(this);
    std::unique_lock lock(m_mutex);
    for (;;) {
        bool alone = false;
        std::shared_ptr<DecodeTask> task;
        // Jobs first, then work a running job handed aside, which that job does itself when no
        // thread is free for it.
        while (!m_stopping && !(task = next(&alone)) && m_side.empty()) {
            ++m_idle;
            m_wake.wait(lock);
            --m_idle;
        }
        if (m_stopping)
            return;
        if (!task) {
            runSide(lock);
            continue;
        }
        run(lock, std::move(task), kDecodeWork, alone, &m_running[index]);
    }
}

void PoolCore::sideWork()
{
    pthread_setname_np(pthread_self(), "fr-side");
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stopping && m_side.empty()) {
            ++m_sideIdle;
            m_sideWake.wait(lock);
            --m_sideIdle;
        }
        if (m_stopping)
            return;
        runSide(lock);
    }
}

void PoolCore::runSide(std::unique_lock<std::mutex>& lock)
{
    std::shared_ptr<SideTask> side = std::move(m_side.front());
    m_side.pop_front();
    side->state = SideTask::State::Running;
    lock.unlock();
    side->work();
    lock.lock();
    side->state = SideTask::State::Done;
    m_sideDone.notify_all();
}

bool PoolCore::offer(const std::shared_ptr<SideTask>& side)
{
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return false; // its job's join does it
    m_side.push_back(side);
    // A thread for each piece waiting: the idle side threads (those woken but not yet awake
    // count), and one more where they do not suffice, which finds the piece as it starts. Side
    // threads take pieces in order and nothing else, so each piece offered so has one coming;
    // an idle decode thread may take one too, unless a job comes first.
    const bool coming = m_sideIdle >= m_side.size() || growSide();
    const bool sideIdle = m_sideIdle > 0;
    lock.unlock();
    if (sideIdle)
        m_sideWake.notify_one();
    else
        m_wake.notify_one();
    return coming;
}

void PoolCore::join(SideTask& side)
{
    std::unique_lock lock(m_mutex);
    joinSide(side, m_side, lock, m_sideDone);
}

std::vector<std::shared_ptr<DecodeTask>> PoolCore::stopThreads()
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
        threads.swap(m_threads);
        for (std::thread& t : m_sideThreads)
            threads.push_back(std::move(t));
        m_sideThreads.clear();
    }
    m_wake.notify_all();
    m_sideWake.notify_all();
    for (std::thread& t : threads)
        t.join();
    std::lock_guard lock(m_mutex);
    for (TaskQueue* queue : {&m_queue, &m_forThread, &m_alone}) {
        for (auto& t : *queue) {
            t->job = nullptr;
            tasks.push_back(std::move(t));
        }
        queue->clear();
    }
    m_running.clear();
    m_active = 0;
    m_aloneRunning = false;
    m_stopping = false;
    m_nextGrow = 0;
    return tasks;
}

} // namespace fr
