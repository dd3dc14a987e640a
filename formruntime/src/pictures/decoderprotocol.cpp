/*
 * Carries fixed-size messages between the program and its decoder process, with open descriptors
 * beside them as SCM_RIGHTS control data. Both directions retry when a signal interrupts the call
 * and treat a partial message as a failure. Descriptors that arrive are either handed to the
 * caller, who then owns them, or closed here. The rest turns protocol values into text fit for
 * reports.
 */
#include "pictures/decoderprotocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace fr::decoderprotocol {

const char* partName(int bit)
{
    // In the order of the Part bits, so a new part needs its name at the same position.
    static const char* const names[kParts] = {"no new privileges", "system call filter", "user namespace", "network namespace",
        "mount namespace", "address-space limit", "processor-time limit", "file-size limit", "descriptor limit", "no core dump"};
    return bit >= 0 && bit < kParts ? names[bit] : "?";
}

bool send(int socket, const void* message, std::size_t size, const int* fds, int fdCount)
{
    if (fdCount < 0 || fdCount > kMaxFds)
        return false;
    iovec part{const_cast<void*>(message), size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    if (fdCount > 0) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * std::size_t(fdCount));
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * std::size_t(fdCount));
        std::memcpy(CMSG_DATA(c), fds, sizeof(int) * std::size_t(fdCount));
    }
    for (;;) {
        // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE instead of failing with
        // EPIPE.
        const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == ssize_t(size);
    }
}

qint64 receive(int socket, void* message, std::size_t size, int* fds, int maxFds, int* fdCount)
{
    if (fdCount)
        *fdCount = 0;
    iovec part{message, size};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got = 0;
    do
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got;
    int taken = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len counts the header too: with a 16-byte header and 4-byte ints, 24 means two
        // descriptors.
        const int n = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < n; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + sizeof(int) * std::size_t(i), sizeof fd);
            // The kernel has already installed each descriptor in this process, so one without
            // room must be closed or it leaks; the message itself still counts.
            if (fds && taken < maxFds)
                fds[taken++] = fd;
            else
                ::close(fd);
        }
    }
    // MSG_TRUNC marks a packet longer than size, which the byte count alone would not show;
    // MSG_CTRUNC marks lost control data.
    const bool whole = std::size_t(got) == size && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (!whole) {
        for (int i = 0; i < taken; ++i)
            ::close(fds[i]);
        return -1;
    }
    if (fdCount)
        *fdCount = taken;
    return got;
}

QString readableReason(const Reply& reply)
{
    // The length comes from the other process: 5000 would still read only the 1000 bytes of why.
    const std::size_t length = std::min<std::size_t>(reply.whyLength, sizeof reply.why);
    QString why = QString::fromUtf8(reply.why, qsizetype(length));
    for (QChar& c : why) {
        const char16_t u = c.unicode();
        // Beyond control characters, this catches invisible format characters, such as those that
        // reverse text direction, and the Unicode line and paragraph separators.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || c.category() == QChar::Other_Format || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return why.trimmed();
}

} // namespace fr::decoderprotocol
