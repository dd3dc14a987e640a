#pragma once
#include <QtGlobal>
#include <array>

#include "pictures/picturefile.h"

namespace fr {

// Reads a picture file front to back through a small buffer, so that a decoder takes only the
// bytes it needs: whatever follows the picture data is never read.
class FileStream {
public:
    explicit FileStream(const PictureFile& file, qint64 offset = 0) : m_file(file), m_next(offset) {}

    // Up to n bytes; fewer only at the end of the file or on a read error.
    qint64 read(void* buffer, qint64 n);
    bool readExactly(void* buffer, qint64 n) { return read(buffer, n) == n; }
    int getByte();            // -1 at the end
    void seek(qint64 offset); // an absolute position in the file
    qint64 position() const { return m_next - (m_end - m_at); }
    bool failed() const { return m_failed; } // a read error, not the end

    // The bytes read ahead and not yet taken, then the buffer refilled; empty at the end.
    // For decoders that take their input in chunks (libjpeg's source manager).
    std::pair<const uchar*, qint64> nextChunk();

private:
    bool fill();

    const PictureFile& m_file;
    qint64 m_next; // file position after the buffered bytes
    std::array<uchar, std::size_t(64) * 1024> m_buffer{};
    qint64 m_at = 0, m_end = 0;
    bool m_failed = false;
};

} // namespace fr
