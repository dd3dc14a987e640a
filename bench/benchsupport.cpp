/*
 * Takes and gathers the figures the benchmarks report. childProcessMain gives the process one of
 * two parts: plan, which starts the runs through runChild, or a single run, whose printed numbers
 * runChild parses back into a vector. Within a run, resetPeak belongs before the measured work and
 * statusKib after it.
 */
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <frtest.h>

namespace bench {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Of an even count this is the upper middle value: 1, 2, 3, 4 gives 3.
    return values.empty() ? 0 : values[values.size() / 2];
}

bool timed(std::vector<double>& into, const std::function<bool()>& work)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = work();
    into.push_back(double(clock.nsecsElapsed()) / 1e6);
    return ok;
}

long statusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        // The colon in key keeps a field from matching a longer name that begins the same way.
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
}

std::optional<std::vector<double>> runChild(const QStringList& arguments, int timeoutMs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "run %s failed: %s\n", qPrintable(arguments.join(' ')), child.readAllStandardError().constData());
        return std::nullopt;
    }
    std::vector<double> numbers;
    QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    QTextStream in(&out);
    while (!in.atEnd()) {
        double v = 0;
        in >> v;
        // The newline after the last number leaves the stream short of its end, so one more read
        // fails here and its 0 is not kept.
        if (in.status() != QTextStream::Ok)
            break;
        numbers.push_back(v);
    }
    return numbers;
}

int childProcessMain(int argc, char** argv, int runArguments, const std::function<int(const QStringList&)>& runOne,
    const std::function<int(const QStringList&)>& plan)
{
    // The platform is chosen when QApplication is built, so this has to come first.
    fr::test::useOffscreenPlatform();
    QApplication app(argc, argv);
    fr::test::startRuntime();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == runArguments + 1 && arguments.front() == "--run")
        return runOne(arguments.mid(1));
    return plan(arguments);
}

int runsAsked(const QStringList& arguments, int otherwise)
{
    // Text that is no number gives 0, which becomes 1.
    return arguments.isEmpty() ? otherwise : std::max(1, arguments.front().toInt());
}

} // namespace bench
