#include "frtest.h"

#include "core/events.h"
#include "startup/runtime.h"
#include "values/randomsource.h"

namespace fr::test {

void useOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop's settings as a fresh one has them, whatever this machine's user chose: no
    // high contrast but where a test asks for it. An empty dconf profile holds no settings.
    qputenv("DCONF_PROFILE", "/dev/null");
    qunsetenv("GTK_THEME");
}

void startRuntime()
{
    initRuntime();
    // A test reads a handler's error from standard error; a box would wait for a click.
    events::setErrorBoxes(false);
}

void resetRuntime() { resetRuntimeForTesting(); }
bool endRequested() { return events::endRequested(); }
std::string lastHandlerError() { return events::lastError(); }

void scriptRnd(std::vector<float> values) { fr::scriptRnd(std::move(values)); }
std::size_t scriptedRndLeft() { return fr::scriptedRndLeft(); }

} // namespace fr::test
