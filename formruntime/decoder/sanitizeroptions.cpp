// Under the sanitizers, what their runtimes would do outside the filter is left out: running a
// symbolizer (a process) and checking for leaks at the end (a tracing thread). The decoder ends
// with _exit, and its reports keep their raw addresses.

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): the sanitizers' own names
extern "C" const char* __asan_default_options() { return "detect_leaks=0:symbolize=0"; }
extern "C" const char* __ubsan_default_options() { return "symbolize=0"; }
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
