#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "formruntime/form.h"

namespace fr {

// Starts the program: builds the form, runs its Load, shows it and delivers events one at a
// time until End or the window is closed. Returns the exit code.
int runForm(std::string_view programName, const std::function<std::unique_ptr<Form>()>& makeForm);

template <class F>
int run(std::string_view programName)
{
    return runForm(programName, [] { return std::make_unique<F>(); });
}

void End(); // ends the program once the running handler returns; later events are dropped

} // namespace fr
