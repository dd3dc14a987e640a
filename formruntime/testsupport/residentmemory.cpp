#include "residentmemory.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "decodes.h"

namespace fr::test {

namespace {
// The first two fields of /proc/self/statm, in KiB: the address space and what of it is resident.
std::pair<long, long> statmKib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    const long pageKib = sysconf(_SC_PAGESIZE) / 1024;
    return {pages * pageKib, resident * pageKib};
}
} // namespace

long residentKib() { return statmKib().second; }
long virtualKib() { return statmKib().first; }

void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
}

long peakResidentKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

long soak(int clicks, const std::function<void(int)>& step)
{
    // Memory is read with no picture on its way and freed memory handed back, so the figure
    // holds what the program keeps, not how far the decode threads happened to have got; the
    // decode threads start again sharing one malloc arena, whose free pages trim cleanly. The
    // least of a few readings near the start and near the end is compared, which a passing
    // peak cannot move.
    stopPictures();
    mallopt(M_ARENA_MAX, 1);
    auto settled = [] {
        waitForPictures();
        malloc_trim(0);
        return residentKib();
    };
    const int every = std::max(1, clicks / 20);
    long warm = LONG_MAX, late = LONG_MAX;
    for (int i = 0; i < clicks; ++i) {
        step(i);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
        if (i >= 99 && (i - 99) % every == 0 && i < 99 + 4 * every)
            warm = std::min(warm, settled());
        if (i >= clicks - 4 * every && (clicks - 1 - i) % every == 0)
            late = std::min(late, settled());
    }
    const long growth = late - warm;
    qInfo("resident memory grew by %ld KiB after the first 100 of %d clicks", growth, clicks);
    return growth;
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

} // namespace fr::test
