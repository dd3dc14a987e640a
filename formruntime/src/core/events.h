#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace fr::events {

// Runs a handler, or queues it while another one runs, so that handlers never nest. A handler
// that throws stops there; its message goes to standard error and the program goes on.
void deliver(const std::function<void()>& handler, std::string_view what);

// Runs before the first handler of a run (a key press, a click), and after its last one, once the
// queue is empty: where drawing made during handlers is shown, and what changed is told.
void addBeforeHandlers(std::function<void()> hook);
void addAfterHandlers(std::function<void()> hook);

// A handler's error is also shown in a message box, unless tests turn that off.
void setErrorBoxes(bool shown);
void requestEnd();
bool endRequested();
const std::string& lastError();

} // namespace fr::events
