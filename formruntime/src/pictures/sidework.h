#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fr {

// Under its taker's lock but for the work, which its one taker runs.
struct SideTask {
    std::function<void()> work;
    enum class State { Waiting, Running, Done } state = State::Waiting;
};

// What takes work handed aside on a thread: the decode threads' pool on its own threads. A thread
// with none (the UI thread, a test, the decoder process) does the work in join().
class SideTaker {
public:
    // True when a thread is to take it soon (one free for it, or started for it).
    virtual bool offer(const std::shared_ptr<SideTask>& side) = 0;
    // Does the work if no one has taken it yet, or waits for whoever did.
    virtual void join(SideTask& side) = 0;

protected:
    SideTaker() = default;
    ~SideTaker() = default;
    SideTaker(const SideTaker&) = default;
    SideTaker& operator=(const SideTaker&) = default;
};

// A taker's join, under its lock: the piece done here if no thread has taken it yet (and taken
// out of those waiting), else waited for until done tells it is.
void joinSide(
    SideTask& side, std::deque<std::shared_ptr<SideTask>>& waiting, std::unique_lock<std::mutex>& lock, std::condition_variable& done);

// The taker of the calling thread's side work from now on; nullptr for none.
void setThreadSideTaker(SideTaker* taker);

// Part of a running job's work that another thread may do meanwhile: the first thread free takes
// it, a thread of side work's own starting for it when none is free (side work takes little
// memory, so these are not the decode threads: with them, up to one a core; in the decoder
// process its one thread beside), and join() does it itself when none has taken it by then, or
// waits for it. Only a job on a thread with a taker hands work aside; elsewhere (the UI thread, a
// test) join() does it. The work neither throws nor waits for anything but what its job does
// beside it.
class SideWork {
public:
    explicit SideWork(std::function<void()> work);
    ~SideWork(); // joins
    SideWork(const SideWork&) = delete;
    SideWork& operator=(const SideWork&) = delete;
    void join();
    // A thread was free for it, or started for it, as it was handed aside: one takes it soon.
    // Otherwise only a decode thread that becomes free might.
    bool threadComing() const { return m_coming; }

private:
    std::shared_ptr<SideTask> m_task;
    SideTaker* m_taker = nullptr;
    bool m_coming = false;
};

} // namespace fr
