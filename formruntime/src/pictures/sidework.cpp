#include "pictures/sidework.h"

namespace fr {

namespace {
thread_local SideTaker* t_taker = nullptr;
} // namespace

void setThreadSideTaker(SideTaker* taker) { t_taker = taker; }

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
        m_task->state = SideTask::State::Done;
        m_task->work();
    }
}

} // namespace fr
