/*
 * Runs event handlers one after another, never one inside another. deliver queues a handler; the
 * outermost call empties the queue between the before and after hooks, and calls made meanwhile
 * only add to it. A std::exception from a handler is reported and the next handler still runs.
 * requestEnd stops the queue and closes the program once the running handler has returned.
 */
#include "events.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <deque>
#include <exception>
#include <iostream>
#include <vector>

namespace fr::events {
namespace {

struct Pending {
    std::function<void()> handler;
    std::string what;
};

bool s_busy = false;
bool s_endRequested = false;
std::deque<Pending> s_queue;
std::string s_lastError;
bool s_errorBoxes = true;

std::vector<std::function<void()>>& beforeHandlers()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

std::vector<std::function<void()>>& afterHandlers()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Runs with s_endRequested already set, so events raised by the closing windows are dropped in
// deliver.
void finishEnd()
{
    s_queue.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::exit(0);
}

void runOne(const Pending& p)
{
    try {
        p.handler();
    } catch (const std::exception& e) {
        s_lastError = p.what + ": " + e.what();
        std::cerr << QCoreApplication::applicationName().toStdString() << ": error in " << s_lastError << '\n';
        if (s_errorBoxes) {
            auto* box = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                                        QString::fromStdString(s_lastError));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open returns at once, where exec would hold up the queue until the user answers; the
            // box then deletes itself on closing.
            box->open();
        }
    }
}

} // namespace

void deliver(const std::function<void()>& handler, std::string_view what)
{
    if (!handler || s_endRequested)
        return;
    s_queue.push_back({handler, std::string(what)});
    if (s_busy)
        return;
    // Set before the hooks run, so a handler delivered by a hook waits behind the one that started
    // this run.
    s_busy = true;
    for (const auto& hook : beforeHandlers())
        hook();
    while (!s_queue.empty() && !s_endRequested) {
        // Taken off the queue before it runs, as the handler may itself add to the queue.
        const Pending p = std::move(s_queue.front());
        s_queue.pop_front();
        runOne(p);
    }
    // Cleared before the after hooks, so a handler delivered by one of them starts a run of its
    // own.
    s_busy = false;
    for (const auto& hook : afterHandlers())
        hook();
    if (s_endRequested)
        finishEnd();
}

void addBeforeHandlers(std::function<void()> hook) { beforeHandlers().push_back(std::move(hook)); }
void addAfterHandlers(std::function<void()> hook) { afterHandlers().push_back(std::move(hook)); }
void setErrorBoxes(bool shown) { s_errorBoxes = shown; }

void requestEnd()
{
    s_endRequested = true;
    if (!s_busy)
        finishEnd();
}

bool endRequested() { return s_endRequested; }
const std::string& lastError() { return s_lastError; }

// Hooks and the error box setting stay as they are.
void resetForTesting()
{
    s_endRequested = false;
    s_lastError.clear();
    s_queue.clear();
}

} // namespace fr::events
