#pragma once
// What the runtime offers its tests: here the runtime itself (the offscreen platform, its start
// and reset, handlers' errors, a scripted Rnd) and the test programs' main; one header a concern
// for the rest, all included here but coveringdecode.h and decodedpictures.h, which speak the
// runtime's inner picture types and so serve only the runtime's own tests.

#include <QApplication>
#include <QTest>
#include <cstddef>
#include <string>
#include <vector>

#include "childprocess.h"    // a body run in a forked child
#include "decodes.h"         // waiting for picture decodes, and the decode threads
#include "focusappearance.h" // how well a focus indicator shows
#include "insides.h"         // the widgets, retained images and picture data behind controls
#include "longestgap.h"      // how long the UI thread went without answering
#include "qtfiles.h"         // picture files as Qt writes them
#include "residentmemory.h"  // resident memory, and the soak of many clicks
#include "scratchfolder.h"   // a temporary working folder
#include "screenreaderlog.h" // what a screen reader is told
#include "stderrcapture.h"   // what is written to standard error

namespace fr::test {

void useOffscreenPlatform(); // before the application is made
// Once the application is made: the runtime started as a program starts it, with a handler's
// error on standard error only.
void startRuntime();
// Between tests: no end requested, no handler error, Rnd's own generator from its start.
void resetRuntime();
bool endRequested();
std::string lastHandlerError();

// Rnd's results from a script in place of the generator; an empty one restores the generator.
void scriptRnd(std::vector<float> values);
std::size_t scriptedRndLeft(); // scripted values not yet taken

} // namespace fr::test

#define FR_TEST_MAIN(TestClass)                                                                                                            \
    int main(int argc, char** argv)                                                                                                        \
    {                                                                                                                                      \
        fr::test::useOffscreenPlatform();                                                                                                  \
        QApplication app(argc, argv);                                                                                                      \
        fr::test::startRuntime();                                                                                                          \
        TestClass test;                                                                                                                    \
        const int failed = QTest::qExec(&test, argc, argv);                                                                                \
        fr::test::stopPictures();                                                                                                          \
        return failed;                                                                                                                     \
    }
