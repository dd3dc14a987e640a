#pragma once
// What the runtime offers its tests: the offscreen platform, a scripted random sequence, the
// widgets and retained images behind controls, the warnings a handler wrote, and what a screen
// reader is told.

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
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
QString accessibleNameOf(const Control& control); // what a screen reader reads for it now
QImage imageOf(const Surface& surface);    // the retained drawing, with all pending work done
bool endRequested();
long residentKib();                         // the process's resident memory now
bool underSanitizer();                      // memory figures mean little there; leaks are checked instead

// Runs step(0) .. step(clicks - 1), letting the window repaint now and then as a user would see
// it, and returns how much resident memory grew after the first hundred steps, in KiB.
long soak(int clicks, const std::function<void(int)>& step);
std::string lastHandlerError();
void resetEvents();

// Listens as a screen reader would while it lives, and keeps every name change Qt reports,
// with the name the changed object has at that moment.
class NameChanges {
public:
    NameChanges();
    ~NameChanges();
    NameChanges(const NameChanges&) = delete;
    NameChanges& operator=(const NameChanges&) = delete;
    const std::vector<std::pair<QObject*, QString>>& changes() const { return m_changes; }

private:
    std::vector<std::pair<QObject*, QString>> m_changes;
};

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
