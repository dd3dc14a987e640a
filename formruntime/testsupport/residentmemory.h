#pragma once
// The process's memory, for tests that hold it to what a picture or a click needs.

#include <functional>

namespace fr::test {

long residentKib();       // the process's resident memory now
long virtualKib();        // the process's address space now
void resetPeakResident(); // from here on peakResidentKib counts only what comes next
long peakResidentKib();   // the most resident memory since the last reset
bool underSanitizer();    // memory figures mean little there; leaks are checked instead

// Runs step(0) .. step(clicks - 1), letting the window repaint now and then as a user would see
// it, and returns how much resident memory grew after the first hundred steps, in KiB.
long soak(int clicks, const std::function<void(int)>& step);

} // namespace fr::test
