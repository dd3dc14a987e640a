#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

#include "pictures/pictureresult.h"

namespace fr {

// A picture file open for reading. Only a regular file is opened, and so that nothing can
// block: a FIFO, a socket or a device (also behind a link) is refused before anything opens it.
// Reads go by position, so several threads may read one file at once.
class PictureFile {
public:
    // A failure when the path names no regular file that can be read; never null.
    static Result<std::shared_ptr<const PictureFile>> open(const QString& path);
    // A file the program opened, handed to the decoder process, which opens nothing itself: fd
    // is taken over, size is the program's.
    static std::shared_ptr<const PictureFile> adopt(int fd, qint64 size);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    qint64 size() const { return m_size; }  // as it was when opened
    int descriptor() const { return m_fd; } // for handing the file to the decoder process

    // Up to n bytes from offset into buffer: fewer at the end of the file, -1 on a read error.
    qint64 read(qint64 offset, void* buffer, qint64 n) const;
    QByteArray head(qint64 n) const; // the first n bytes, or fewer in a shorter file

private:
    PictureFile(int fd, qint64 size) : m_fd(fd), m_size(size) {} // NOLINT(bugprone-easily-swappable-parameters)
    int m_fd;
    qint64 m_size;
};

} // namespace fr
