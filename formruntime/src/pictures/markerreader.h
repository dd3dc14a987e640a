#pragma once
#include <QtGlobal>
#include <memory>

#include "pictures/budget.h"
#include "pictures/filestream.h"
#include "pictures/picturefile.h"
#include "pictures/readingstops.h"

// The markers of a progressive JPEG and their segments, read front to back for the eighth-scale
// reading (eighthscalesource.h); the entropy-coded data of the scans skipped by searching for the
// next marker.

namespace fr::jpeg::eighth {

class MarkerReader {
public:
    MarkerReader(const PictureFile& file, WorkMeter& meter) : m_stream(std::make_unique<FileStream>(file)), m_meter(meter) {}

    int byte()
    {
        const int b = m_stream->getByte();
        if (b < 0)
            throw Unreadable();
        return b;
    }
    int word()
    {
        const int high = byte();
        return high << 8 | byte();
    }
    void skip(qint64 n) { m_stream->seek(m_stream->position() + n); }
    qint64 position() const { return m_stream->position(); }

    // The next marker's code; fill bytes go. Anything else between segments is refused, where
    // libjpeg would warn and skip it.
    int marker()
    {
        if (byte() != 0xFF)
            throw Unreadable();
        int b = byte();
        while (b == 0xFF)
            b = byte();
        if (b == 0)
            throw Unreadable();
        return b;
    }

    // Past a scan's data, to the first marker that is not a restart marker; the restart markers
    // met, which must come in their order (libjpeg resynchronises on one out of order).
    int skipData()
    {
        bool afterFF = false;
        int restarts = 0;
        for (;;) {
            const qint64 base = m_stream->position();
            const auto [bytes, count] = m_stream->nextChunk();
            if (count <= 0)
                throw Unreadable(); // the file ends inside a scan
            if (!m_meter.spend(count / kFileBytesPerUnit + 1))
                throw Stopped();
            qint64 i = 0;
            while (i < count) {
                if (!afterFF) {
                    const void* ff = std::memchr(bytes + i, 0xFF, size_t(count - i));
                    if (!ff)
                        break;
                    i = static_cast<const uchar*>(ff) - bytes + 1;
                    afterFF = true;
                    continue;
                }
                const uchar b = bytes[i];
                if (b >= 0xD0 && b <= 0xD7 && b != 0xD0 + (restarts++ & 7))
                    throw Unreadable();
                if (b == 0 || (b >= 0xD0 && b <= 0xD7)) {
                    afterFF = false;
                } else if (b != 0xFF) {
                    m_stream->seek(base + i - 1); // the FF before the marker's code
                    return restarts;
                }
                ++i;
            }
        }
    }

private:
    std::unique_ptr<FileStream> m_stream;
    WorkMeter& m_meter;
};

} // namespace fr::jpeg::eighth
