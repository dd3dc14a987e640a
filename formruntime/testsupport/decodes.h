#pragma once
// The decode threads, for tests that wait for pictures or hold the threads to a number.

namespace fr::test {

// Processes events until every picture decode started has finished and its result was shown
// or dropped; false when that takes longer than timeoutMs.
bool waitForPictures(int timeoutMs = 10000);
void stopPictures();                // ends the decode threads, as a program does when it ends
bool decodesPending();              // a picture decode started and not yet shown or dropped
void setDecodeThreads(int threads); // at most this many decode threads from now on; 0 one a core
int decodeThreads();                // the most decode threads there may be now

} // namespace fr::test
