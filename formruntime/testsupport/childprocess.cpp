/*
 * Forks, runs the callback in the child, and reduces the wait status to one int for the parent.
 */
#include "childprocess.h"

#include <cstdio>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace fr::test {

int runInChild(const std::function<int()>& body)
{
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = fork();
    // _exit skips the exit handlers and static destructors inherited from the parent; only the low
    // 8 bits of the result survive, so 256 returns as 0.
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace fr::test
