#pragma once
// What the benchmark programs share: medians, the process's memory figures, and one measured
// run in a child process of its own, so that caches, plug-ins and the allocator start alike.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

double median(std::vector<double> values);
// Runs work, adds its wall time in milliseconds to into, and gives what work gave.
bool timed(std::vector<double>& into, const std::function<bool()>& work);
long statusKib(const char* field); // a field of /proc/self/status such as "VmRSS", in KiB
void resetPeak();                  // from here on VmHWM counts only what comes next

// Runs this program again with arguments and reads the numbers it prints; nullopt (with the
// child's standard error on ours) when it fails.
std::optional<std::vector<double>> runChild(const QStringList& arguments, int timeoutMs = 120000);

} // namespace bench
