#pragma once

namespace fr {

// Once per process, before the first form: the runtime's state (runtimestate.h), accessibility
// for our own widgets, the default font, and what runs around every run of handlers. Needs the
// QApplication to exist.
void initRuntime();

// Between tests: no end requested, no handler error and none queued, and Rnd's generator as at
// start, with no script. What lives on (forms, their canvases, the decode pool) stays.
void resetRuntimeForTesting();

} // namespace fr
