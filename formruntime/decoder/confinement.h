#pragma once
#include <QtGlobal>
#include <functional>

#include "pictures/decoderprotocol.h"

namespace fr::decoder {

struct Limits {
    qint64 addressSpace = 0; // bytes beyond what the process maps now; 0 for no limit
    int cpuSeconds = 0;      // processor time of the process's whole life
    int descriptors = 0;     // the highest descriptor number plus one
};

// Confines the process for good, as far as the kernel allows, and says which parts took and
// why the others did not: an empty network and mount namespace (through a user namespace of its
// own where unprivileged ones are allowed), the limits, no core dump, no new privileges, and
// last the system call filter, after which only decoding is possible. Everything the process
// will need from files (libraries, Qt's plug-ins) must be loaded before. beforeFilter runs once
// the namespaces are made (which no process of more than one thread can make) and before the
// filter (which forbids starting a thread): where the threads the process keeps are started;
// the filter holds them too.
decoderprotocol::Ready confine(const Limits& limits, const std::function<void()>& beforeFilter = {});

// The system call filter alone, for tests: false with errno when the kernel refused it.
bool installSyscallFilter();

} // namespace fr::decoder
