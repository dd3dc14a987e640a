#pragma once
#include <QElapsedTimer>
#include <QTimer>

namespace fr::test {

// The longest the UI thread went without answering an event while this lives: a timer due
// every millisecond, and the longest time between its ticks, the time since the last one
// included.
class LongestGap {
public:
    LongestGap();
    LongestGap(const LongestGap&) = delete;
    LongestGap& operator=(const LongestGap&) = delete;
    double ms() const;

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    double m_last = 0, m_longest = 0;
};

} // namespace fr::test
