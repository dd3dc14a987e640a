#include "startup/runtime.h"

#include <QApplication>
#include <stdexcept>

#include "accessibility/accessibility.h"
#include "accessibility/announcer.h"
#include "core/events.h"
#include "core/runtimestate.h"
#include "drawing/canvas.h"
#include "drawing/fonts.h"
#include "startup/threadwaits.h"

namespace fr {
namespace {

std::unique_ptr<RuntimeState> s_state;

} // namespace

void initRuntime()
{
    if (s_state)
        return;
    if (!qApp)
        throw std::logic_error("a form needs the application to be running");
    s_state = std::make_unique<RuntimeState>();
    keepQtFromWaitingForThreads();
    installAccessibility();
    QApplication::setFont(makeFont(Font{}));
    // What handlers drew shows once they are done, not at every point and line; what they
    // changed is told to a screen reader then.
    events::addBeforeHandlers(&Announcer::beforeAll);
    events::addAfterHandlers(&Canvas::flushAll);
    events::addAfterHandlers(&Announcer::afterAll);
}

RuntimeState& runtimeState()
{
    if (!s_state)
        initRuntime();
    return *s_state;
}

void resetRuntimeForTesting()
{
    RuntimeState& state = runtimeState();
    state.events.endRequested = false;
    state.events.lastError.clear();
    state.events.queue.clear();
    state.random = RuntimeState::Random();
}

} // namespace fr
