/*
 * Runs a piece of work once, on the thread that takes it or on the one that joins it. A SideWork
 * offers its task to the taker its thread had at construction; the task's state then decides
 * whether join runs it or waits.
 */
#include "pictures/sidework.h"

#include <algorithm>

namespace fr {

namespace {
thread_local SideTaker* t_taker = nullptr;
} // namespace

void setThreadSideTaker(SideTaker* taker) { t_taker = taker; }

void joinSide(
    SideTask& side, std::deque<std::shared_ptr<SideTask>>& waiting, std::unique_lock<std::mutex>& lock, std::condition_variable& done)
{
    if (side.state == SideTask::State::Waiting) {
        const auto at = std::find_if(waiting.begin(), waiting.end(), [&](const auto& s) { return s.get() == &side; });
        if (at != waiting.end())
            waiting.erase(at);
        side.state = SideTask::State::Running;
        // Running is set before unlocking, so the work, done without the lock, is not started
        // twice.
        lock.unlock();
        side.work();
        lock.lock();
        side.state = SideTask::State::Done;
        return;
    }
    done.wait(lock, [&] { return side.state == SideTask::State::Done; });
}

SideWork::SideWork(std::function<void()> work) : m_task(std::make_shared<SideTask>()), m_taker(t_taker)
{
    m_task->work = std::move(work);
    if (m_taker)
        m_coming = m_taker->offer(m_task);
}

SideWork::~SideWork() { join(); }

void SideWork::join()
{
    if (m_taker) {
        m_taker->join(*m_task);
    } else if (m_task->state == SideTask::State::Waiting) {
        // Done is set first, so the destructor's join after an explicit one does nothing.
        m_task->state = SideTask::State::Done;
        m_task->work();
    }
}

} // namespace fr
