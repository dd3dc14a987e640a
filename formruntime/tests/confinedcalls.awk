# What strace -f saw of the decoder processes (strace -f -qq -o LOG): once a process has
# installed its filter, no call that reaches a path, the network or another process returns.
# Reached: a path, the network, another process; after the filter each only as an attempt that
# the process does not outlive: its next event is its death (by SIGSYS, or by the SIGKILL of a
# program that gave up on it first). An attempt's line may be cut by another process's and end
# on a line of its own ("<... openat resumed>"), whose value is then the call's number, left
# where the filter stopped it: the event after that decides.
#   awk -v want_attempts=1 -f confinedcalls.awk LOG   (want_attempts: a run with faults, which
#   must show attempts; 0 for a run that must show none)
{ pid = $1 }
# A thread a process starts before its filter (the side thread) is held by the filter too, and
# judged with it: its calls count as the process's.
/clone3?\(.*CLONE_THREAD/ { threadStart[pid] = 1 }
pid in threadStart && /= [0-9]+$/ && !/unfinished/ {
    match($0, /= [0-9]+$/)
    leader[substr($0, RSTART + 2)] = pid in leader ? leader[pid] : pid
    delete threadStart[pid]
}
{ group = pid in leader ? leader[pid] : pid }
pid in pending {
    if ($0 ~ /^[0-9]+ +<\.\.\. [a-z0-9_]+ resumed>/) next
    if ($0 ~ /\+\+\+ killed by SIG(SYS|KILL)/) killed++
    else { print "went on after: " pending[pid]; bad++ }
    delete pending[pid]
    next
}
/seccomp\(SECCOMP_SET_MODE_FILTER/ { confined[group] = 1; processes++; next }
!(group in confined) { next }
/^[0-9]+ +(open|openat|openat2|creat|stat|lstat|newfstatat|statx|access|faccessat2?|readlink|execve|execveat|socket|connect|bind|clone3?|fork|vfork|ptrace|mount|unshare|kill|prlimit64|setrlimit)\(/ {
    attempts++
    pending[pid] = $0
}
/pread64\(/ { reads++ }
/rt_sigprocmask|futex/ && pid != group { sideCalls++ }
END {
    for (pid in pending) { print "not ended after: " pending[pid]; bad++ }
    printf "%d confined decoder processes, %d reads of pictures, %d calls of their side threads, %d forbidden calls attempted, each ending its process: %d\n", processes, reads, sideCalls, attempts, killed
    if (processes == 0 || reads == 0 || (want_attempts ? attempts == 0 : attempts > 0)) bad++
    exit bad > 0
}
