#pragma once

namespace fr {

// Qt waits for threads of its own in two places that the programs reach: its raster painting
// and image conversions split large work into pieces for a thread pool and wait for them, and
// its D-Bus connections (the screen reader's bridge) wait for a manager thread. Where no thread
// can start (a process limit, a full address space) either wait lasts for ever. From the first
// call on, every piece handed to a Qt thread pool runs on the thread that hands it over, as Qt
// itself runs it when that thread is one of the pool's, and the session bus is connected only
// once a thread has been seen to start: before that it is a bus not connected, as on a machine
// without one, so that the screen reader's bridge stays off instead of waiting. Called once at
// start-up; its only work is to make sure that this file is linked.
void keepQtFromWaitingForThreads();

// Whether a thread with the system's default stack can start now (it is started and joined).
bool threadCanStart();

// False where Qt's X11 platform could not start the thread on which it reads the display: it
// reads it nowhere else, so the window would never be drawn nor answer. Called as soon as the
// application exists, before anything else starts a thread.
bool displayIsRead();

} // namespace fr
