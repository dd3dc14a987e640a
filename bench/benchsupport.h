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

// The main of a benchmark whose every run is a child of its own, on the offscreen platform.
// Started with "--run" and runArguments more, the process is that run: runOne is given those
// and its result is the exit status. Started otherwise, plan is given the command line's
// arguments, and starts the runs (runChild, with "--run" first) and reports them.
int childProcessMain(int argc, char** argv, int runArguments, const std::function<int(const QStringList&)>& runOne,
    const std::function<int(const QStringList&)>& plan);

// The count of runs the command line's first argument asks for, at least one; otherwise when
// it gives none.
int runsAsked(const QStringList& arguments, int otherwise);

} // namespace bench
