#pragma once
// What the runtime offers its tests: the offscreen platform, a scripted random sequence, the
// widgets and retained images behind controls, and the warnings a handler wrote.

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formruntime/control.h"
#include "formruntime/form.h"
#include "formruntime/surface.h"

namespace fr::test {

void useOffscreenPlatform();
void scriptRnd(std::vector<float> values); // empty: back to the real generator
std::size_t scriptedRndLeft();               // scripted values not yet taken
float rndForCard(int card);                // the Rnd value whose card draw gives card (2..13)
QWidget* widgetOf(const Control& control);
QWidget* windowOf(const Form& form);
QImage imageOf(const Surface& surface);    // the retained drawing, with all pending work done
bool endRequested();
long residentKib();                         // the process's resident memory now
bool underSanitizer();                      // memory figures mean little there; leaks are checked instead

// Processes events until every picture decode started has finished and its result was shown
// or dropped; false when that takes longer than timeoutMs.
bool waitForPictures(int timeoutMs = 10000);
void stopPictures(); // ends the decode threads, as a program does when it ends

// Runs body in a forked child (for limits and identities the test itself must not take) and
// returns its exit status, or -1 when it did not exit normally.
int runInChild(const std::function<int()>& body);

// Runs step(0) .. step(clicks - 1), letting the window repaint now and then as a user would see
// it, and returns how much resident memory grew after the first hundred steps, in KiB.
long soak(int clicks, const std::function<void(int)>& step);
std::string lastHandlerError();
void resetEvents();

// Collects everything written to standard error (ours, Qt's, the decoders') while it lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() const;

private:
    int m_saved;
    std::FILE* m_file;
};

} // namespace fr::test

#define FR_TEST_MAIN(TestClass)                                                                   \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        fr::test::useOffscreenPlatform();                                                         \
        QApplication app(argc, argv);                                                             \
        TestClass test;                                                                           \
        const int failed = QTest::qExec(&test, argc, argv);                                       \
        fr::test::stopPictures();                                                                 \
        return failed;                                                                            \
    }
