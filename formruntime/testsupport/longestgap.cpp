#include "longestgap.h"

#include <algorithm>
#include <fstream>

namespace fr::test {

namespace {
// How long the calling thread has waited, runnable, for a processor: the second figure of its
// schedstat, in ns; 0 where the kernel keeps none.
double processorWaitMs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long running = 0, waiting = 0;
    return stat >> running >> waiting ? double(waiting) / 1e6 : 0;
}
} // namespace

LongestGap::LongestGap()
{
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const double now = held();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_last = held();
    m_tick.start();
}

double LongestGap::held() const { return double(m_clock.nsecsElapsed()) / 1e6 - processorWaitMs(); }

double LongestGap::ms() const { return std::max(m_longest, held() - m_last); }

} // namespace fr::test
