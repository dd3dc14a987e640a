/*
 * Runs handlers one at a time from a queue in the shared runtime state. The outermost delivery
 * drains the queue between the before and after hooks, while a delivery made inside a handler only
 * appends to it. A request to end stops the draining, and the windows close once the run is over.
 */
#include "core/events.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <deque>
#include <exception>
#include <iostream>
#include <vector>

#include "core/runtimestate.h"

namespace fr::events {
namespace {

RuntimeState::Events& state() { return runtimeState().events; }

void finishEnd()
{
    state().queue.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::exit(0);
}

void runOne(const RuntimeState::PendingHandler& p)
{
    try {
        p.handler();
    } catch (const std::exception& e) {
        std::string& lastError = state().lastError;
        lastError = p.what + ": " + e.what();
        std::cerr << QCoreApplication::applicationName().toStdString() << ": error in " << lastError << '\n';
        if (state().errorBoxes) {
            // Opened without waiting for an answer, so the queue goes on behind the box, which
            // deletes itself when closed.
            auto* box = new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), QString::fromStdString(lastError));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }
}

} // namespace

void deliver(const std::function<void()>& handler, std::string_view what)
{
    RuntimeState::Events& s = state();
    if (!handler || s.endRequested)
        return;
    s.queue.push_back({handler, std::string(what)});
    if (s.busy)
        return;
    // Set before the hooks run, so that a handler they deliver joins the queue behind the first
    // one.
    s.busy = true;
    for (const auto& hook : s.beforeHandlers)
        hook();
    while (!s.queue.empty() && !s.endRequested) {
        const RuntimeState::PendingHandler p = std::move(s.queue.front());
        s.queue.pop_front();
        runOne(p);
    }
    // Cleared before the hooks, so a handler delivered by one of them starts a run of its own.
    s.busy = false;
    for (const auto& hook : s.afterHandlers)
        hook();
    if (s.endRequested)
        finishEnd();
}

void addBeforeHandlers(std::function<void()> hook) { state().beforeHandlers.push_back(std::move(hook)); }
void addAfterHandlers(std::function<void()> hook) { state().afterHandlers.push_back(std::move(hook)); }
void setErrorBoxes(bool shown) { state().errorBoxes = shown; }

void requestEnd()
{
    // Set before any window closes, so that handlers delivered by the closing are dropped.
    state().endRequested = true;
    if (!state().busy)
        finishEnd();
}

bool endRequested() { return state().endRequested; }
const std::string& lastError() { return state().lastError; }

} // namespace fr::events
