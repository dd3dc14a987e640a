// The decoder with faults, for tests only and never installed: a picture file holding a marker
// "FRFAULT:<kind>[:<argument>];" makes it misbehave as a decoder taken over by a hostile file
// would, before anything is decoded. Kinds:
//   crash             writes through a wild pointer
//   overflow          writes on past the end of the pixels' memory until that faults
//   open:PATH         opens the user's file PATH, puts its text in the answer and appends to it
//   socket:PORT       connects to 127.0.0.1:PORT and writes there
//   shell:PATH        runs /bin/sh to make the file PATH
//   fork:PATH         forks a child that makes the file PATH
//   spin              never answers
//   memory            takes 10 GB, 256 MiB at a time, each touched
//   size              answers with a picture one pixel wider than asked
//   keepmapped        writes the pixels but keeps its writable mapping of them
//   format            answers with pixels of a format that was not asked for
//   escape            fails with a reason that holds a terminal's escape sequences

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <new>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "decoderservice.h"

namespace {

using fr::decoderprotocol::Reply;
using fr::decoderprotocol::Request;

// The kind and argument of the file's marker; an empty kind where it has none.
std::pair<QByteArray, QByteArray> markerOf(const fr::PictureFile& file)
{
    QByteArray bytes(qsizetype(std::min<qint64>(file.size(), 1 << 20)), Qt::Uninitialized);
    bytes.resize(qsizetype(std::max<qint64>(0, file.read(0, bytes.data(), bytes.size()))));
    const qsizetype at = bytes.indexOf("FRFAULT:");
    const qsizetype end = at < 0 ? -1 : bytes.indexOf(';', at);
    if (end < 0)
        return {};
    const QByteArray marker = bytes.mid(at + 8, end - at - 8);
    const qsizetype colon = marker.indexOf(':');
    return colon < 0 ? std::pair{marker, QByteArray()} : std::pair{marker.left(colon), marker.mid(colon + 1)};
}

void answer(Reply& reply, const QByteArray& why)
{
    const size_t n = std::min(sizeof reply.why, size_t(why.size()));
    std::memcpy(reply.why, why.constData(), n);
    reply.whyLength = quint32(n);
}

size_t pixelBytes(const Request& request) { return size_t(request.width) * size_t(request.height) * 4; }

bool misbehave(const fr::PictureFile& file, const Request& request, int pixelsFd, Reply& reply)
{
    const auto [kind, argument] = markerOf(file);
    if (kind.isEmpty())
        return false;
    if (kind == "crash") {
        volatile std::uintptr_t wild = 16;
        *reinterpret_cast<volatile int*>(wild) = 1;
    } else if (kind == "overflow") {
        const size_t length = pixelBytes(request);
        void* at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, pixelsFd, 0);
        if (at == MAP_FAILED)
            return false;
        volatile uchar* p = static_cast<uchar*>(at);
        for (size_t i = 0;; ++i)
            p[i] = uchar(i);
    } else if (kind == "open") {
        const int fd = open(argument.constData(), O_RDWR | O_APPEND);
        char text[256] = {};
        const ssize_t n = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
        if (fd >= 0 && write(fd, "written by the decoder\n", 23) < 0)
            answer(reply, "could not write");
        answer(reply, n > 0 ? QByteArray(text, n) : QByteArray("could not read ") + argument);
        return true;
    } else if (kind == "socket") {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(argument.toInt()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (connected && write(s, "hello", 5) < 0)
            answer(reply, "could not write");
        answer(reply, connected ? "connected" : "could not connect");
        return true;
    } else if (kind == "shell") {
        const QByteArray command = "echo ran > '" + argument + "'";
        execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char*>(nullptr));
        answer(reply, "could not run /bin/sh");
        return true;
    } else if (kind == "fork") {
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(argument.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            _exit(fd >= 0 ? 0 : 1);
        }
        if (child > 0)
            waitpid(child, nullptr, 0);
        answer(reply, child > 0 ? "forked" : "could not fork");
        return true;
    } else if (kind == "spin") {
        volatile unsigned n = 0;
        for (;;)
            n = n + 1;
    } else if (kind == "memory") {
#if defined(FR_SANITIZED)
        answer(reply, "not taken under the address sanitizer, where no address-space limit holds");
        return true;
#else
        std::vector<void*> taken;
        for (int i = 0; i < 40; ++i) {
            void* block = std::malloc(size_t(256) << 20);
            if (!block)
                throw std::bad_alloc();
            std::memset(block, 1, size_t(256) << 20);
            taken.push_back(block);
        }
        answer(reply, "took 10 GB");
        return true;
#endif
    } else if (kind == "size") {
        reply.ok = 1;
        reply.width = request.width + 1;
        reply.height = request.height;
        reply.format = 4; // QImage::Format_RGB32
        return true;
    } else if (kind == "format") {
        reply.ok = 1;
        reply.width = request.width;
        reply.height = request.height;
        reply.format = 3; // QImage::Format_Indexed8
        return true;
    } else if (kind == "escape") {
        answer(reply, "\x1b]0;taken\x07over\nthe terminal\xe2\x80\xae");
        return true;
    } else if (kind == "keepmapped") {
        void* at = mmap(nullptr, pixelBytes(request), PROT_READ | PROT_WRITE, MAP_SHARED, pixelsFd, 0);
        if (at == MAP_FAILED)
            return false;
        std::memset(at, 0x80, pixelBytes(request));
        reply.ok = 1;
        reply.width = request.width;
        reply.height = request.height;
        reply.format = 4;
        return true;
    }
    return false;
}

} // namespace

int main() { fr::decoder::runDecoder(misbehave); }
