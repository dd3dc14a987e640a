#pragma once
#include <QElapsedTimer>
#include <QTimer>

namespace fr::test {

// The longest the UI thread went without answering an event while this lives: a timer due
// every millisecond, and the longest time between its ticks, the time since the last one
// included. What the program holds is counted, busy or blocked; the time the system kept the
// thread waiting for a processor is not (a machine running other tests at once stretches a
// 16 ms decode to over 100). Made and read on the UI thread.
class LongestGap {
public:
    LongestGap();
    LongestGap(const LongestGap&) = delete;
    LongestGap& operator=(const LongestGap&) = delete;
    double ms() const;

private:
    double held() const; // ms since the clock started, less the waits for a processor
    QElapsedTimer m_clock;
    QTimer m_tick;
    double m_last = 0, m_longest = 0;
};

} // namespace fr::test
