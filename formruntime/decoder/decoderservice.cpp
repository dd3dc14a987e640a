#include "decoderservice.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "confinement.h"
#include "pictures/budget.h"
#include "pictures/picturehandover.h"
#include "pictures/readermessages.h"
#include "sidethread.h"

namespace fr::decoder {

using namespace decoderprotocol;

namespace {

// Descriptors: standard input, output and error, the socket, and a request's file, pixels and
// color profile.
constexpr int kDescriptors = 8;

// Qt finds and loads its readers' plug-ins (and they their libraries) by looking through folders
// and opening files, which the filter forbids: every reader is loaded now, libtiff's message
// handlers set, and the time zone read. Qt's own messages are dropped unless a reader's are being held.
void loadReaders()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader(&empty, format).canRead();
    }
    const ReaderMessages tiff("tiff");
    // lcms2 dates the sRGB profile it makes for each conversion, and the C library reads the
    // time zone's file the first time it breaks a time down: read now.
    tzset();
}

void closeInherited()
{
    if (syscall(SYS_close_range, kSocketFd + 1, ~0u, 0) == 0)
        return;
    for (int fd = kSocketFd + 1; fd < 1024; ++fd)
        close(fd);
}

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void setWhy(Reply& reply, const QString& why)
{
    QByteArray text = why.toUtf8();
    if (text.size() > qsizetype(sizeof reply.why)) {
        text.truncate(qsizetype(sizeof reply.why));
        // Not in the middle of a character.
        while (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0x80)
            text.chop(1);
        if (!text.isEmpty() && uchar(text.back()) >= 0xC0)
            text.chop(1);
    }
    std::memcpy(reply.why, text.constData(), size_t(text.size()));
    reply.whyLength = quint32(text.size());
}

void fail(Reply& reply, const Failure& failure)
{
    reply.ok = 0;
    reply.stop = qint32(failure.stop);
    setWhy(reply, failure.why.isEmpty() ? QStringLiteral("cannot be decoded") : failure.why);
}

// The picture's pixels into the shared memory, row by row, width * 4 bytes a row.
bool writePixels(const QImage& image, int pixelsFd)
{
    const size_t row = size_t(image.width()) * 4, length = row * size_t(image.height());
    void* at = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, pixelsFd, 0);
    if (at == MAP_FAILED)
        return false;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(static_cast<uchar*>(at) + row * size_t(y), image.constScanLine(y), row);
    // Unmapped before the answer: the program seals the memory against writes once it has it.
    munmap(at, length);
    return true;
}

// The color profile the program read from the header, as it handed it over.
bool readProfile(int fd, qint64 size, QByteArray* profile)
{
    if (size <= 0 || size > kMaxProfileBytes)
        return size == 0;
    profile->resize(qsizetype(size));
    qint64 at = 0;
    while (at < size) {
        const ssize_t n = pread(fd, profile->data() + at, size_t(size - at), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

void decode(const Request& request, const std::shared_ptr<const PictureFile>& file, int pixelsFd, int profileFd, Reply& reply)
{
    const QSize want(request.width, request.height), target(request.targetWidth, request.targetHeight);
    if (want.isEmpty() || qint64(want.width()) * want.height() > kMaxPixels || (!target.isEmpty() && target != want)) {
        fail(reply, Failure{QStringLiteral("a request the decoder cannot answer")});
        return;
    }
    PictureHandover::Header header;
    header.format = request.format;
    header.qtFormat = QByteArray(request.qtFormat, qsizetype(strnlen(request.qtFormat, sizeof request.qtFormat)));
    header.stored = QSize(request.storedWidth, request.storedHeight);
    header.orientation = request.orientation;
    header.fileSize = request.fileSize;
    if (!readProfile(profileFd, request.profileSize, &header.profile)) {
        fail(reply, Failure{QStringLiteral("a color profile the decoder could not read")});
        return;
    }
    const Result<PictureData> data = PictureHandover::remade(file, header);
    if (!data) {
        fail(reply, data.failure());
        return;
    }
    WorkMeter meter(nullptr, request.allowed);
    DecodeResult image = [&]() -> DecodeResult {
        try {
            return target.isEmpty() ? data->decodeFullHere(&meter) : data->decodeFittingHere(target, &meter);
        } catch (const std::bad_alloc&) {
            return Failure::noMemory();
        }
    }();
    reply.spent = meter.spent();
    if (!image) {
        fail(reply, image.failure());
        return;
    }
    if (image->size() != want || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)) {
        fail(reply, Failure{QStringLiteral("decoded to another size or format than asked")});
        return;
    }
    if (!writePixels(*image, pixelsFd)) {
        fail(reply, Failure::noMemory());
        return;
    }
    reply.ok = 1;
    reply.width = want.width();
    reply.height = want.height();
    reply.format = qint32(image->format());
}

} // namespace

void runDecoder(const Fault& fault)
{
    closeInherited();
    // The process ends with the thread that started it, also when that ends without a word.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    loadReaders();
    Limits limits;
    // The budget, and as much again for the pixels' copy in the shared memory, beside what the
    // process maps now (its libraries) and the room its allocator and stack take.
    limits.addressSpace = 2 * kDecodeBudgetBytes + (qint64(64) << 20);
    limits.cpuSeconds = kDecoderCpuSeconds;
    limits.descriptors = kDescriptors;
    // One malloc arena for both threads: the side thread's own would reserve 64 MiB more of the
    // address space, which the limit counts.
    mallopt(M_ARENA_MAX, 1);
    // Never ended: the process ends with _exit.
    SideThread* side = nullptr;
    const Ready ready = confine(limits, [&side] { side = SideThread::start(); });
    setThreadSideTaker(side);
    if (!send(kSocketFd, &ready, sizeof ready))
        _exit(0);
    for (;;) {
        Request request;
        int fds[kMaxFds] = {-1, -1, -1};
        int fdCount = 0;
        const qint64 got = receive(kSocketFd, &request, sizeof request, fds, kMaxFds, &fdCount);
        if (got == 0)
            _exit(0); // the program has closed its end
        if (got < 0 || request.magic != kRequestMagic || fdCount != (request.profileSize > 0 ? 3 : 2)) {
            for (int i = 0; i < fdCount; ++i)
                close(fds[i]);
            _exit(got < 0 && errno != EINTR ? 1 : 2);
        }
        const std::shared_ptr<const PictureFile> file = PictureFile::adopt(fds[0], request.fileSize);
        Reply reply;
        reply.sequence = request.sequence;
        try {
            if (!fault || !fault(*file, request, fds[1], reply))
                decode(request, file, fds[1], fds[2], reply);
        } catch (const std::bad_alloc&) {
            fail(reply, Failure::noMemory());
        } catch (const std::exception& e) {
            fail(reply, Failure{QString::fromUtf8(e.what())});
        }
        close(fds[1]);
        if (fds[2] >= 0)
            close(fds[2]);
        reply.cpuNs = cpuNs();
        if (!send(kSocketFd, &reply, sizeof reply))
            _exit(0);
    }
}

} // namespace fr::decoder
