#include "confinement.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fr::decoder {

using namespace decoderprotocol;

namespace {

#if defined(__x86_64__)
constexpr quint32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 kArch = AUDIT_ARCH_AARCH64;
#else
#error "the decoder's system call filter knows no other architecture"
#endif

// What decoding needs, once the libraries and plug-ins are loaded: reading the picture and
// writing its answer through the descriptors it was given, memory, futexes, the clock, and
// ending. Everything else (opening or looking up a path, a socket, exec, fork, ptrace, ...)
// kills the process. mmap and mprotect are allowed only without PROT_EXEC, tgkill only towards
// the process itself (abort, which a failed assertion calls).
const int kAllowed[] = {
    __NR_read,
    __NR_write,
    __NR_readv,
    __NR_writev,
    __NR_pread64,
    __NR_preadv,
    __NR_lseek,
    __NR_close,
    __NR_fstat, // of a descriptor only: glibc's fstat goes through newfstatat, which takes a path and stays forbidden
    __NR_recvmsg,
    __NR_sendmsg,
    __NR_recvfrom,
    __NR_sendto,
    __NR_munmap,
    __NR_mremap,
    __NR_brk,
    __NR_madvise,
    __NR_futex,
    __NR_sched_yield,
    __NR_clock_gettime,
    __NR_clock_getres,
    __NR_clock_nanosleep,
    __NR_nanosleep,
    __NR_gettimeofday,
    __NR_getrandom,
    __NR_getrusage,
    __NR_sysinfo,           // libtiff asks how much memory the machine has before it allocates
    __NR_sched_getaffinity, // Qt's conversions ask how many processors they may use (one row a time needs none)
    __NR_rt_sigreturn,
    __NR_rt_sigprocmask,
    __NR_restart_syscall,
    __NR_getpid,
    __NR_gettid,
    __NR_exit,
    __NR_exit_group,
#if defined(FR_SANITIZED)
    // The undefined-behaviour sanitizer's check of a dynamic type reads the object through a
    // pipe of its own first, to see that its memory is there.
    __NR_pipe2,
    // The address sanitizer asks where the signal stack is before a jump out of a function
    // (libjpeg's and libpng's errors), to clear what it knew of the frames left.
    __NR_sigaltstack,
#endif
};

sock_filter statement(quint16 code, quint32 k) { return BPF_STMT(code, k); }
sock_filter jump(quint16 code, quint32 k, quint8 yes, quint8 no) { return BPF_JUMP(code, k, yes, no); }

constexpr quint32 argLow(int i) { return quint32(offsetof(seccomp_data, args) + sizeof(quint64) * std::size_t(i)); }
constexpr quint32 argHigh(int i) { return argLow(i) + 4; }

std::vector<sock_filter> filterProgram(quint32 kill, pid_t self)
{
    std::vector<sock_filter> p;
    const auto load = [&p](quint32 offset) { p.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offset)); };
    const auto allow = [&p] { p.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)); };
    const auto deny = [&p, kill] { p.push_back(statement(BPF_RET | BPF_K, kill)); };
    load(offsetof(seccomp_data, arch));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    deny();
    load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    // The x32 calls carry this bit and the same numbers: none is allowed.
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    deny();
#endif
    for (const int nr : kAllowed) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, quint32(nr), 0, 1));
        allow();
    }
    // mmap and mprotect without PROT_EXEC: no code is made or loaded from here on.
    for (const int nr : {__NR_mmap, __NR_mprotect}) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, quint32(nr), 0, 4));
        load(argLow(2));
        p.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1));
        deny();
        allow();
    }
    // tgkill and tkill at the process itself only.
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, __NR_tgkill, 0, 6));
    load(argHigh(0));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
    load(argLow(0));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, quint32(self), 0, 1));
    allow();
    deny();
    deny(); // any other call
    return p;
}

// SECCOMP_RET_KILL_PROCESS where the kernel has it (4.14), else the thread, which here is the
// whole process.
quint32 killAction()
{
    quint32 action = SECCOMP_RET_KILL_PROCESS;
    if (syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0)
        return SECCOMP_RET_KILL_PROCESS;
    return SECCOMP_RET_KILL_THREAD;
}

bool limit(int resource, rlim_t value)
{
    const rlimit l{value, value};
    return setrlimit(resource, &l) == 0;
}

// What the process maps now, in bytes.
qint64 mappedNow()
{
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f)
        return -1;
    long pages = -1;
    const int got = std::fscanf(f, "%ld", &pages);
    std::fclose(f);
    return got == 1 ? qint64(pages) * sysconf(_SC_PAGESIZE) : -1;
}

// An empty, read-only root of its own in place of the file system: a tmpfs of no room,
// pivoted to, the old root taken away.
bool emptyRoot()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const char* place = nullptr;
    for (const char* dir : {"/tmp", "/mnt", "/dev", "/"}) {
        if (mount("tmpfs", dir, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,nr_inodes=2,mode=0555") == 0) {
            place = dir;
            break;
        }
    }
    if (!place || chdir(place) != 0)
        return false;
    if (syscall(SYS_pivot_root, ".", ".") != 0 || umount2(".", MNT_DETACH) != 0 || chdir("/") != 0)
        return false;
    return mount(nullptr, "/", nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

// The address sanitizer reserves terabytes of address space for its shadow, which no limit admits.
#if defined(FR_SANITIZED)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

} // namespace

bool installSyscallFilter()
{
    std::vector<sock_filter> program = filterProgram(killAction(), getpid());
    const sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &fprog) == 0;
}

Ready confine(const Limits& limits, const std::function<void()>& beforeFilter)
{
    Ready ready;
    // Read while /proc is still there to read.
    const qint64 mapped = mappedNow();
    const auto part = [&ready](Part which, bool ok) {
        if (ok) {
            ready.applied |= which;
            return;
        }
        for (int bit = 0; bit < kParts; ++bit)
            if (which == (1u << bit))
                ready.refused[bit] = errno != 0 ? errno : EPERM;
    };
    // Namespaces first: they need the mounts and the identity maps that the limits and the
    // filter forbid. A user namespace gives an unprivileged process the right to make the
    // others, and takes a privileged one's capabilities outside it.
    errno = 0;
    part(kUserNamespace, unshare(CLONE_NEWUSER) == 0);
    errno = 0;
    part(kNetworkNamespace, unshare(CLONE_NEWNET) == 0);
    errno = 0;
    part(kMountNamespace, unshare(CLONE_NEWNS) == 0 && emptyRoot());

    errno = 0;
    part(kNoCoreDump, limit(RLIMIT_CORE, 0) && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0);
    errno = 0;
    part(kNoFileWrites, limit(RLIMIT_FSIZE, 0));
    errno = 0;
    part(kDescriptorLimit, limits.descriptors > 0 && limit(RLIMIT_NOFILE, rlim_t(limits.descriptors)));
    errno = 0;
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
    part(kCpuLimit, limits.cpuSeconds > 0 && setrlimit(RLIMIT_CPU, &cpu) == 0);
    errno = 0;
    if (limits.addressSpace > 0 && !kAddressSanitizer) {
        ready.addressSpace = mapped > 0 ? mapped + limits.addressSpace : 0;
        part(kAddressSpaceLimit, mapped > 0 && limit(RLIMIT_AS, rlim_t(ready.addressSpace)));
        if (!(ready.applied & kAddressSpaceLimit))
            ready.addressSpace = 0;
    } else {
        errno = kAddressSanitizer ? ENOTSUP : EINVAL;
        part(kAddressSpaceLimit, false);
    }
    if (beforeFilter)
        beforeFilter();
    errno = 0;
    part(kNoNewPrivileges, prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0);
    errno = 0;
    part(kSyscallFilter, installSyscallFilter());
    return ready;
}

} // namespace fr::decoder
