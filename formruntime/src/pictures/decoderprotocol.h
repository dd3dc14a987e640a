#pragma once
#include <QString>
#include <QtGlobal>
#include <cstddef>

// What the program and its decoder process say to each other, over a socket of sequenced
// packets: one message a packet, the descriptors it hands over beside it. The decoder says it is
// ready, with how it is confined; the program asks for one picture at a time, handing over the
// open file and shared memory for the pixels; the decoder answers each request once, with the
// pixels written there or a failure. The program checks every answer against its request before
// a pixel is used: nothing the decoder says is trusted.
namespace fr::decoderprotocol {

// The decoder's end of the socket, the only descriptor it keeps beside standard input, output
// and error.
constexpr int kSocketFd = 3;
// The processor time one decoder process may take in its whole life, over all its decodes; the
// program replaces one that comes near it before it asks for more.
constexpr int kDecoderCpuSeconds = 60;
constexpr quint32 kReadyMagic = 0x46524452;   // "FRDR"
constexpr quint32 kRequestMagic = 0x46524451; // "FRDQ"
constexpr quint32 kReplyMagic = 0x46524441;   // "FRDA"

// The parts of the decoder's confinement, as bits of Ready::applied; Ready::refused holds the
// error of each part the kernel refused, by the part's bit number.
enum Part : quint32 {
    kNoNewPrivileges = 1u << 0,
    kSyscallFilter = 1u << 1, // seccomp: anything but decoding kills the process
    kUserNamespace = 1u << 2, // no capabilities outside it; what unprivileged namespaces need
    kNetworkNamespace = 1u << 3,
    kMountNamespace = 1u << 4, // an empty, read-only root
    kAddressSpaceLimit = 1u << 5,
    kCpuLimit = 1u << 6,
    kNoFileWrites = 1u << 7, // a file size limit of nothing
    kDescriptorLimit = 1u << 8,
    kNoCoreDump = 1u << 9,
};
constexpr int kParts = 10;
// The name of each part, by bit number, for reports.
const char* partName(int bit);

struct Ready {
    quint32 magic = kReadyMagic;
    quint32 applied = 0;
    qint32 refused[kParts] = {};
    qint64 addressSpace = 0; // the address-space limit in bytes, 0 where none was set
};

// Decode one picture: the file (the first descriptor) as its header told, into width x height
// 32-bit pixels of width * 4 bytes a row in the shared memory (the second descriptor), which the
// program sized for them. A target of 0 x 0 asks for the picture at its own size. The color
// profile the header carries, when it carries one, comes in sealed memory of its own (a third
// descriptor) of profileSize bytes.
struct Request {
    quint32 magic = kRequestMagic;
    quint32 reserved = 0;
    quint64 sequence = 0;
    qint32 format = 0;
    char qtFormat[16] = {};
    qint32 storedWidth = 0, storedHeight = 0, orientation = 1;
    qint64 fileSize = 0;
    qint32 targetWidth = 0, targetHeight = 0;
    qint32 width = 0, height = 0; // the pixels expected: the target, or the picture's own size
    qint64 allowed = 0;           // work units
    qint64 profileSize = 0;       // 0 for none
};

struct Reply {
    quint32 magic = kReplyMagic;
    quint32 ok = 0;
    quint64 sequence = 0;
    qint32 width = 0, height = 0;
    qint32 format = 0; // QImage::Format of the pixels written
    qint32 stop = 0;   // DecodeStop of a failure
    qint64 spent = 0;  // work units
    qint64 cpuNs = 0;  // the decoder's processor time so far
    quint32 whyLength = 0;
    char why[1000] = {};
};

// At most so many descriptors travel with a message.
constexpr int kMaxFds = 3;

// One message with the descriptors given (at most kMaxFds); false when the other end is gone or
// the message did not go whole.
bool send(int socket, const void* message, std::size_t size, const int* fds = nullptr, int fdCount = 0);
// One message of exactly size bytes into message, and up to maxFds descriptors into fds (closed
// on exec); *fdCount says how many came. 0 when the other end has closed, -1 on an error or a
// message of another size (any descriptors that came with it are closed), else size.
qint64 receive(int socket, void* message, std::size_t size, int* fds = nullptr, int maxFds = 0, int* fdCount = nullptr);

// A reason from the decoder as a warning line may print it: at most the reply's bytes, as UTF-8,
// with control characters (a terminal's escape sequences among them) made spaces.
QString readableReason(const Reply& reply);

} // namespace fr::decoderprotocol
