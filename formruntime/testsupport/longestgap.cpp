#include "longestgap.h"

#include <algorithm>

namespace fr::test {

LongestGap::LongestGap()
{
    m_tick.setInterval(1);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_tick.start();
}

double LongestGap::ms() const { return std::max(m_longest, double(m_clock.nsecsElapsed()) / 1e6 - m_last); }

} // namespace fr::test
