#pragma once

namespace fr {

// Once per process, before the first form: accessibility for our own widgets, default font.
// Needs the QApplication to exist.
void initRuntime();

} // namespace fr
