#include "decodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "pictures/decodepool.h"

namespace fr::test {

bool waitForPictures(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (decodesInFlight() == 0)
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        // A job dropped on a worker wakes nobody, so this looks again soon rather than blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void stopPictures() { shutdownDecodePool(); }
bool decodesPending() { return decodesInFlight() > 0; }
void setDecodeThreads(int threads) { setDecodeThreadLimit(threads); }
int decodeThreads() { return decodeThreadLimit(); }

} // namespace fr::test
