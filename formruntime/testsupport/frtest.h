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
#include "formruntime/image.h"
#include "formruntime/surface.h"

namespace fr::test {

void useOffscreenPlatform();
void scriptRnd(std::vector<float> values); // empty: back to the real generator
std::size_t scriptedRndLeft();               // scripted values not yet taken
float rndForCard(int card);                // the Rnd value whose card draw gives card (2..13)
QWidget* widgetOf(const Control& control);
QWidget* windowOf(const Form& form);
QImage imageOf(const Surface& surface);    // the retained drawing, with all pending work done
QImage shownImage(const Image& image);     // the pixels an Image shows now; null when it shows none
// Lets every picture handed to an Image so far arrive in it; false when one has not after
// timeoutMs. Call it after setPicture before looking at what the image shows.
bool waitForPictures(int timeoutMs = 10000);
bool endRequested();
QByteArray encoded(const QImage& image, const char* format); // the file Qt writes for image
long residentKib();                         // the process's resident memory now
bool underSanitizer();                      // memory figures mean little there; leaks are checked instead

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
        return QTest::qExec(&test, argc, argv);                                                   \
    }
