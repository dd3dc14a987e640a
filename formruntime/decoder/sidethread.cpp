#include "sidethread.h"

#include <algorithm>

namespace fr::decoder {

namespace {

// The work handed aside keeps little on the stack; the address-space limit counts a stack whole.
constexpr size_t kStackBytes = size_t(1) << 20;

} // namespace

SideThread* SideThread::start()
{
    auto* side = new SideThread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    const int error = pthread_create(&side->m_thread, &attributes, &SideThread::run, side);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete side; // NOLINT(cppcoreguidelines-owning-memory): made here, never handed out
        return nullptr;
    }
    // Its start's own calls (its name, the C library's set-up of a thread) are made before the
    // filter goes on.
    std::unique_lock lock(side->m_mutex);
    side->m_done.wait(lock, [side] { return side->m_started; });
    return side;
}

SideThread::~SideThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    pthread_join(m_thread, nullptr);
}

bool SideThread::offer(const std::shared_ptr<SideTask>& side)
{
    bool coming = false;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(side);
        // The one thread takes it soon only when it has nothing else to do first.
        coming = !m_busy && m_waiting.size() == 1;
    }
    m_wake.notify_one();
    return coming;
}

void SideThread::join(SideTask& side)
{
    std::unique_lock lock(m_mutex);
    joinSide(side, m_waiting, lock, m_done);
}

void* SideThread::run(void* self)
{
    auto& t = *static_cast<SideThread*>(self);
    pthread_setname_np(pthread_self(), "fr-decode-side");
    std::unique_lock lock(t.m_mutex);
    t.m_started = true;
    t.m_done.notify_all();
    for (;;) {
        t.m_wake.wait(lock, [&t] { return t.m_stopping || !t.m_waiting.empty(); });
        if (t.m_stopping)
            return nullptr;
        std::shared_ptr<SideTask> side = std::move(t.m_waiting.front());
        t.m_waiting.pop_front();
        side->state = SideTask::State::Running;
        t.m_busy = true;
        lock.unlock();
        side->work();
        lock.lock();
        t.m_busy = false;
        side->state = SideTask::State::Done;
        t.m_done.notify_all();
    }
}

} // namespace fr::decoder
