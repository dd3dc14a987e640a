#pragma once
#include <algorithm>
#include <cstddef>

namespace fr {

// A control's name as a template argument, written as a string literal: control<"Command1">().
template <std::size_t N>
struct ControlName {
    // Not explicit: a string literal is taken as the name it spells.
    consteval ControlName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N] = {};
};

} // namespace fr
