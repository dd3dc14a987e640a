#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>

#include "pictures/sidework.h"

namespace fr::decoder {

// The decoder's one thread beside its own, started before the filter forbids starting one: it
// takes the work a decode hands aside (the scans an eighth does not use, checked while the
// picture is made), as a decode thread of the program would. A decode's join() does the work
// itself where the thread has not taken it yet.
class SideThread final : public SideTaker {
public:
    // Started and running; nullptr where no thread could be started, and the decode does all
    // its work itself.
    static SideThread* start();
    ~SideThread();
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;

    bool offer(const std::shared_ptr<SideTask>& side) override;
    void join(SideTask& side) override;

private:
    SideThread() = default;
    static void* run(void* self);

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<std::shared_ptr<SideTask>> m_waiting;
    bool m_started = false;
    bool m_busy = false; // (mutex) running a piece
    bool m_stopping = false;
    pthread_t m_thread{};
};

} // namespace fr::decoder
