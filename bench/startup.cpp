// Start-up of one program's Form1, from creating the form to its first painted frame, and the
// peak memory of the process, against a bare Qt window made directly with the same controls.
// Each measurement runs in a child process of its own, the two kinds taking turns.
//   bench_startup_<program> [RUNS]

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "benchsupport.h"
#include "controls/controlmakers.h"
#include "core/units.h"
#include "drawing/fonts.h"
#include "form1.h"
#include "form1_layout.h"

namespace {

// Counts down the visible widgets that still wait for their first paint.
class FirstFrame : public QObject {
public:
    // Installed on the application, so it sees each event before its receiver does. Repeated
    // paints of one object leave the set unchanged, and recorded objects that are not widgets do
    // no harm, since done() looks up widgets alone.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted.insert(o);
        // Returning true would swallow the event, and the widget would never draw.
        return false;
    }
    // Hidden widgets get no paint, so waiting for them would never end. isVisible() is also false
    // for a child inside a hidden parent.
    bool done(QWidget* window) const
    {
        if (!m_painted.contains(window))
            return false;
        const auto children = window->findChildren<QWidget*>();
        return std::all_of(children.begin(), children.end(), [&](QWidget* w) { return !w->isVisible() || m_painted.contains(w); });
    }

private:
    QSet<QObject*> m_painted;
};

// The plain-Qt window: the same rows, turned into the stock widgets their kinds stand on.
QWidget* bareWindow()
{
    using fr::units::pixels;
    auto* window = new QWidget;
    const std::span<const fr::Row> table(Form1Layout);
    const fr::Row& form = table.front();
    window->setWindowTitle(form.caption);
    window->resize(pixels(form.width), pixels(form.height));
    std::map<std::string, QWidget*> made;
    // The first row is the form itself, already used for the window. A container's row must come
    // before the rows that name it in props.in, because made[] yields a null parent for a name not
    // yet stored.
    for (auto row = table.begin() + 1; row != table.end(); ++row) {
        QWidget* parent = row->props.in ? made[row->props.in] : window;
        QWidget* w = fr::controlKind(row->kind).makeStock(QString::fromUtf8(row->caption), parent);
        // The runtime's own font table, so both windows draw with the same families.
        w->setFont(fr::makeFont(row->font));
        w->setGeometry(pixels(row->left), pixels(row->top), pixels(row->width), pixels(row->height));
        // Set before the window is shown: a visible child appears together with the window, while
        // a hidden one stays hidden when show() reaches the children.
        w->setVisible(row->props.visible);
        made[row->name] = w;
    }
    return window;
}

int child(bool ours)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FirstFrame frame;
    // Must be in place before a window exists, or a first paint could be missed and the wait below
    // would not end.
    app.installEventFilter(&frame);
    QElapsedTimer timer;
    // Started after QApplication is built, so Qt's own start-up is left out of the time but
    // creating the form is in it.
    timer.start();
    // Declared after app, so the widgets are destroyed before the application object they depend
    // on.
    std::unique_ptr<Form1> form;
    std::unique_ptr<QWidget> bare;
    QWidget* window = nullptr;
    if (ours) {
        form = std::make_unique<Form1>();
        form->show();
        window = QApplication::topLevelWidgets().value(0);
    } else {
        bare.reset(bareWindow());
        bare->show();
        window = bare.get();
    }
    while (!frame.done(window))
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    rusage usage{};
    // On Linux ru_maxrss is in KiB and is the peak of the whole process, QApplication included.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", ms, usage.ru_maxrss);
    return 0;
}

struct Sample {
    double ms;
    long kib;
};

Sample runChild(const char* self, const char* kind)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execl(self, self, "--child", kind, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the stdio buffers copied from the parent
        // unflushed; the parent then reads no bytes and reports the failure.
        _exit(127);
    }
    // While the parent held this write end open, read() would block forever on a child that died
    // without printing.
    close(pipeFds[1]);
    char buf[128] = {};
    const ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Sample s{};
    if (n <= 0 || std::sscanf(buf, "%lf %ld", &s.ms, &s.kib) != 2) {
        std::fprintf(stderr, "child %s failed\n", kind);
        std::exit(1);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::string(argv[1]) == "--child")
        return child(std::string(argv[2]) == "ours");
    // Fewer than 3 runs are raised to 3, and text that is no number counts as 0, so it also gives
    // 3.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    const ssize_t len = readlink(self.c_str(), path, sizeof path - 1);
    if (len <= 0)
        return 1;
    std::vector<double> oursMs, bareMs, oursKib, bareKib;
    runChild(path, "ours"); // warm the caches of both before measuring
    runChild(path, "bare");
    for (int i = 0; i < runs; ++i) {
        const Sample o = runChild(path, "ours");
        const Sample b = runChild(path, "bare");
        oursMs.push_back(o.ms);
        bareMs.push_back(b.ms);
        oursKib.push_back(double(o.kib));
        bareKib.push_back(double(b.kib));
    }
    const double tOurs = bench::median(oursMs), tBare = bench::median(bareMs);
    const double mOurs = bench::median(oursKib), mBare = bench::median(bareKib);
    // The variable can be empty here only when DISPLAY is set, as main otherwise filled in
    // offscreen.
    std::printf("%s start-up, median of %d runs each (platform %s)\n", PROGRAM_NAME, runs,
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  first frame: Form1 %.2f ms, bare Qt window %.2f ms, ratio %.3f (target <= 1.15)\n", tOurs, tBare, tOurs / tBare);
    std::printf("  peak memory: Form1 %.0f KiB, bare Qt window %.0f KiB, ratio %.3f (target <= 1.15)\n", mOurs, mBare, mOurs / mBare);
    return 0;
}
