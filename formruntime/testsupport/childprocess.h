#pragma once
#include <functional>

namespace fr::test {

// Runs body in a forked child (for limits and identities the test itself must not take) and
// returns its exit status, or -1 when it did not exit normally.
int runInChild(const std::function<int()>& body);

} // namespace fr::test
