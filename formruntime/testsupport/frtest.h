#pragma once
// What the runtime offers its tests: the offscreen platform, a scripted random sequence, the
// widgets and retained images behind controls, the warnings a handler wrote, and what a screen
// reader is told.

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formruntime/control.h"
#include "formruntime/form.h"
#include "formruntime/image.h"
#include "formruntime/picture.h"
#include "formruntime/surface.h"

namespace fr {
class PictureData;
}

namespace fr::test {

void useOffscreenPlatform();
void scriptRnd(std::vector<float> values); // empty: back to the real generator
std::size_t scriptedRndLeft();               // scripted values not yet taken
QWidget* widgetOf(const Control& control);
QWidget* windowOf(const Form& form);
const PictureData* pictureDataOf(const Picture& picture); // null for none
QString accessibleNameOf(const Control& control); // what a screen reader reads for it now
QImage imageOf(const Surface& surface);    // the retained drawing, with all pending work done
QImage shownImage(const Image& image);     // the pixels an Image shows now; null when it shows none
bool endRequested();
QByteArray encoded(const QImage& image, const char* format, int quality = -1); // the file Qt writes for image
long residentKib();                         // the process's resident memory now
long virtualKib();                          // the process's address space now
void resetPeakResident();                   // from here on peakResidentKib counts only what comes next
long peakResidentKib();                     // the most resident memory since the last reset
bool underSanitizer();                      // memory figures mean little there; leaks are checked instead

// Processes events until every picture decode started has finished and its result was shown
// or dropped; false when that takes longer than timeoutMs.
bool waitForPictures(int timeoutMs = 10000);
void stopPictures(); // ends the decode threads, as a program does when it ends
bool decodesPending(); // a picture decode started and not yet shown or dropped
void setDecodeThreads(int threads); // at most this many decode threads from now on; 0 one a core
int decodeThreads();                // the most decode threads there may be now

// Runs body in a forked child (for limits and identities the test itself must not take) and
// returns its exit status, or -1 when it did not exit normally.
int runInChild(const std::function<int()>& body);

// Runs step(0) .. step(clicks - 1), letting the window repaint now and then as a user would see
// it, and returns how much resident memory grew after the first hundred steps, in KiB.
long soak(int clicks, const std::function<void(int)>& step);
// A 1 x 1 GIF of two frames, red then blue; Qt writes no GIF of its own.
QByteArray twoFrameGif();

std::string lastHandlerError();
void resetEvents();

// A fresh temporary folder, the working folder while it lives; the one before comes back after.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QString m_old;
    QTemporaryDir m_dir;
};

// The longest the UI thread went without answering an event while this lives: a timer due
// every millisecond, and the longest time between its ticks, the time since the last one
// included.
class LongestGap {
public:
    LongestGap();
    LongestGap(const LongestGap&) = delete;
    LongestGap& operator=(const LongestGap&) = delete;
    double ms() const;

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    double m_last = 0, m_longest = 0;
};

// Listens as a screen reader would while it lives, and keeps what Qt tells it: every event with
// the name its object has at that moment, and the runtime's announcements (one message for the
// handlers of one click).
class ScreenReaderLog {
public:
    struct Heard {
        QAccessible::Event type;
        QObject* object;
        QString name;
    };
    ScreenReaderLog();
    ~ScreenReaderLog();
    ScreenReaderLog(const ScreenReaderLog&) = delete;
    ScreenReaderLog& operator=(const ScreenReaderLog&) = delete;
    const std::vector<Heard>& events() const { return m_events; }
    std::vector<std::pair<QObject*, QString>> nameChanges() const;
    const QStringList& announcements() const { return m_announcements; }

private:
    std::vector<Heard> m_events;
    QStringList m_announcements;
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
        const int failed = QTest::qExec(&test, argc, argv);                                       \
        fr::test::stopPictures();                                                                 \
        return failed;                                                                            \
    }
