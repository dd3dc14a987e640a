/*
 * Serves reads from one buffer, refilled from the file at m_next; the bytes from m_at up to m_end
 * are those not yet taken, and m_at == m_end means none are left.
 */
#include "pictures/filestream.h"

#include <cstring>

namespace fr {

bool FileStream::fill()
{
    const qint64 got = m_file.read(m_next, m_buffer.data(), qint64(m_buffer.size()));
    if (got < 0)
        m_failed = true;
    m_at = 0;
    // On an error or at the end the buffer is left empty and m_next stays put, so position() still
    // holds.
    m_end = std::max<qint64>(0, got);
    m_next += m_end;
    return m_end > 0;
}

qint64 FileStream::read(void* buffer, qint64 n)
{
    auto* out = static_cast<uchar*>(buffer);
    qint64 done = 0;
    while (done < n) {
        if (m_at == m_end) {
            // A large read goes straight to the caller's buffer.
            if (n - done >= qint64(m_buffer.size())) {
                // The buffer is empty here, so m_next is the next byte's own position; a short
                // read goes round again.
                const qint64 got = m_file.read(m_next, out + done, n - done);
                if (got < 0)
                    m_failed = true;
                if (got <= 0)
                    break;
                m_next += got;
                done += got;
                continue;
            }
            if (!fill())
                break;
        }
        const qint64 take = std::min(n - done, m_end - m_at);
        std::memcpy(out + done, m_buffer.data() + m_at, size_t(take));
        m_at += take;
        done += take;
    }
    return done;
}

int FileStream::getByte()
{
    if (m_at == m_end && !fill())
        return -1;
    return m_buffer[size_t(m_at++)];
}

void FileStream::seek(qint64 offset)
{
    m_next = offset;
    m_at = m_end = 0;
}

std::pair<const uchar*, qint64> FileStream::nextChunk()
{
    if (m_at == m_end)
        fill();
    const std::pair<const uchar*, qint64> chunk{m_buffer.data() + m_at, m_end - m_at};
    // The whole chunk counts as taken at once; its bytes last only until the next refill.
    m_at = m_end;
    return chunk;
}

} // namespace fr
