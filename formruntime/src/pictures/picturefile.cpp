/*
 * Opens a picture's path as a read-only descriptor and reads its bytes by offset. open looks at
 * the path, opens it, then looks again at what the descriptor holds, and only a regular file gets
 * through; adopt wraps a descriptor without these checks. Either way the object owns the
 * descriptor until its destructor closes it.
 */
#include "pictures/picturefile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fr {
namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("not a regular file (a named pipe)");
    if (S_ISSOCK(mode))
        return QStringLiteral("not a regular file (a socket)");
    if (S_ISCHR(mode))
        return QStringLiteral("not a regular file (a character device)");
    if (S_ISBLK(mode))
        return QStringLiteral("not a regular file (a block device)");
    return QStringLiteral("not a regular file");
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

Result<std::shared_ptr<const PictureFile>> PictureFile::open(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen = {};
    // stat, not open, tells what the path is: opening a FIFO or a device can block or act.
    if (::stat(name.constData(), &seen) != 0) {
        // stat follows links, so ENOENT from it while lstat still finds the name means a link
        // whose target is missing.
        struct stat link = {};
        return Failure{errno == ENOENT && ::lstat(name.constData(), &link) == 0 ? QStringLiteral("broken link")
                : errno == ENOENT                                               ? QStringLiteral("no such file")
                                                                                : errorText(errno)};
    }
    if (S_ISDIR(seen.st_mode))
        return Failure{QStringLiteral("is a folder")};
    if (!S_ISREG(seen.st_mode))
        return Failure{kindOf(seen.st_mode)};
    // Non-blocking, in case the path is swapped for a FIFO between the look and the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failure{errorText(errno)};
    // The descriptor, unlike the path, cannot come to name another file, so this second look
    // decides, and its size is the one kept.
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return Failure{kindOf(opened.st_mode)};
    }
    return std::shared_ptr<const PictureFile>(new PictureFile(fd, qint64(opened.st_size)));
}

std::shared_ptr<const PictureFile> PictureFile::adopt(int fd, qint64 size)
{
    return std::shared_ptr<const PictureFile>(new PictureFile(fd, size));
}

PictureFile::~PictureFile() { ::close(m_fd); }

qint64 PictureFile::read(qint64 offset, void* buffer, qint64 n) const
{
    qint64 done = 0;
    // pread may give less than asked, so it is repeated: 64 bytes asked of a 40-byte file give 40,
    // then 0, and 40 is returned.
    while (done < n) {
        const ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read are given up: an error part way is still -1.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QByteArray PictureFile::head(qint64 n) const
{
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    const qint64 got = read(0, bytes.data(), n);
    // An error's -1 counts as 0 here, giving the same empty array as an empty file.
    bytes.resize(qsizetype(std::max<qint64>(0, got)));
    return bytes;
}

} // namespace fr
