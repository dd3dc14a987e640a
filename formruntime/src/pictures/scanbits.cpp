#include "pictures/scanbits.h"

#include <algorithm>

namespace fr::jpeg::eighth {

ScanBits::ScanBits(const PictureFile& file, qint64 at)
    : m_file(&file), m_next(at), m_raw(size_t(kReadChunk)), m_data(size_t(kDataChunk + kSlack + 8))
{
    takeOutStuffing();
}

// The position passed the limit: past the data's end, or where more must be taken out.
void ScanBits::more()
{
    if (m_position > quint64(m_length) * 8)
        throw Unreadable(); // beyond a marker: the data ended early
    if (m_marker != 0)
        return;
    // The whole bytes before the position go.
    const qint64 from = qint64(m_position >> 3);
    std::memmove(m_data.data(), m_data.data() + from, size_t(m_length - from));
    m_length -= from;
    m_position -= quint64(from) * 8;
    takeOutStuffing();
}

// The data into m_data up to kDataChunk bytes or its marker, as libjpeg reads it: FF 00 is FF,
// fill bytes (FF) before either go, and anything else after FF is the marker that ends it.
void ScanBits::takeOutStuffing()
{
    while (m_length < kDataChunk && m_marker == 0) {
        if (m_at == m_end) {
            const qint64 got = m_file->read(m_next, m_raw.data(), kReadChunk);
            if (got <= 0) {
                m_marker = 0x100;
                break;
            }
            m_next += got;
            m_bytesRead += got;
            m_at = 0;
            m_end = got;
        }
        const uchar* from = m_raw.data() + m_at;
        const qint64 n = std::min(m_end - m_at, kDataChunk - m_length);
        const void* ff = std::memchr(from, 0xFF, size_t(n));
        const qint64 plain = ff ? static_cast<const uchar*>(ff) - from : n;
        std::memcpy(m_data.data() + m_length, from, size_t(plain));
        m_length += plain;
        m_at += plain;
        if (ff) {
            ++m_at;
            int b = byte();
            while (b == 0xFF)
                b = byte();
            if (b == 0)
                m_data[size_t(m_length++)] = 0xFF;
            else
                m_marker = b < 0 ? 0x100 : b;
        }
    }
    if (m_marker != 0) {
        std::memset(m_data.data() + m_length, 0, size_t(kSlack + 8)); // zeros past the end, as libjpeg reads them
        m_limit = quint64(m_length) * 8;
    } else {
        m_limit = quint64(m_length - kSlack) * 8;
    }
}

int ScanBits::byte()
{
    if (m_at == m_end) {
        const qint64 got = m_file->read(m_next, m_raw.data(), kReadChunk);
        if (got <= 0)
            return -1;
        m_next += got;
        m_bytesRead += got;
        m_at = 0;
        m_end = got;
    }
    return m_raw[size_t(m_at++)];
}

// At a restart: the bits left go, with any data up to the next marker, which must be RSTn.
void ScanBits::restart(int n)
{
    if (m_position > quint64(m_length) * 8)
        throw Unreadable(); // the data ended early
    while (m_marker == 0) {
        int b = byte();
        while (b >= 0 && b != 0xFF)
            b = byte();
        while (b == 0xFF)
            b = byte();
        if (b != 0)
            m_marker = b < 0 ? 0x100 : b;
    }
    if (m_marker != 0xD0 + n)
        throw Unreadable(); // libjpeg would have to resynchronise
    m_marker = 0;
    m_length = 0;
    m_position = 0;
    takeOutStuffing();
}

} // namespace fr::jpeg::eighth
