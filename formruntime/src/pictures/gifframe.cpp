#include "pictures/gifframe.h"

#include <QByteArray>
#include <array>

namespace fr::gif {
namespace {

constexpr int kMaxCodes = 4096;

// The file from an offset on, a byte at a time through a buffer, each byte's offset known.
class Reader {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the file's size, and an offset in it
    Reader(const palettes::ReadAt& read, qint64 size, qint64 from) : m_read(read), m_size(size), m_at(from) {}
    // The next byte, or -1 at the end or on an error.
    int next()
    {
        if (m_index == m_buffer.size()) {
            m_from = m_at;
            m_buffer.resize(qsizetype(std::min<qint64>(kBuffer, m_size - m_at)));
            const qint64 got = m_buffer.isEmpty() ? 0 : m_read(m_at, m_buffer.data(), m_buffer.size());
            m_buffer.resize(qsizetype(std::max<qint64>(got, 0)));
            m_index = 0;
            if (m_buffer.isEmpty())
                return -1;
        }
        ++m_at;
        return uchar(m_buffer[m_index++]);
    }
    qint64 at() const { return m_at; } // of the next byte

private:
    static constexpr qint64 kBuffer = qint64(64) << 10;
    const palettes::ReadAt& m_read;
    qint64 m_size;
    qint64 m_at;
    qint64 m_from = 0;
    QByteArray m_buffer;
    qsizetype m_index = 0;
};

// Qt's LZW decoder, as far as the count of pixels each code stands for: its table holds for
// each code the length of its string.
class Decoder {
public:
    explicit Decoder(int minimum) : m_minimum(minimum), m_clear(1 << minimum)
    {
        for (int i = 0; i < m_clear; ++i)
            m_length[size_t(i)] = 1;
        reset();
    }
    int width() const { return m_width; }
    bool ended() const { return m_ended; }
    // The pixels code stands for.
    qint64 take(int code)
    {
        if (code == m_clear) {
            if (!m_needFirst)
                reset();
            m_needFirst = true;
            return 0;
        }
        if (code == m_clear + 1) {
            m_ended = true;
            return 0;
        }
        if (m_needFirst) {
            m_needFirst = false;
            m_old = code;
            return 1;
        }
        // A code not yet in the table is the one being made: the string before it and its own
        // first pixel once more.
        const qint64 pixels = code >= m_next ? m_length[size_t(m_old)] + 1 : m_length[size_t(code)];
        if (m_next < kMaxCodes) {
            m_length[size_t(m_next)] = quint16(std::min<int>(m_length[size_t(m_old)] + 1, kMaxCodes));
            if (++m_next >= m_limit && m_limit < kMaxCodes) {
                m_limit *= 2;
                ++m_width;
            }
        }
        m_old = code;
        return pixels;
    }

private:
    void reset()
    {
        m_width = m_minimum + 1;
        m_limit = 2 * m_clear;
        m_next = m_clear + 2;
    }

    int m_minimum, m_clear;
    int m_width = 0, m_limit = 0, m_next = 0, m_old = 0;
    bool m_needFirst = true;
    bool m_ended = false;
    std::array<quint16, kMaxCodes> m_length{};
};

} // namespace

FirstFrame firstFrame(const palettes::ReadAt& read, qint64 size, WorkMeter& meter)
{
    FirstFrame frame;
    const qint64 image = palettes::gifFirstImage(read, size);
    if (image < 0)
        return frame;
    Reader in(read, size, image + 5);
    const int w0 = in.next(), w1 = in.next(), h0 = in.next(), h1 = in.next(), flags = in.next();
    if (flags < 0)
        return frame;
    const qint64 pixels = qint64(w0 | w1 << 8) * (h0 | h1 << 8);
    // Past the local color table, to the stream's code size.
    for (qint64 i = 0; flags & 0x80 && i < (qint64(3) << ((flags & 7) + 1)); ++i)
        in.next();
    const int minimum = in.next();
    if (minimum < 1 || minimum > 11)
        return frame;
    Decoder decoder(minimum);
    quint64 bits = 0;
    int count = 0;
    for (;;) {
        const qint64 lengthAt = in.at();
        const int length = in.next();
        if (length <= 0)
            return frame; // the stream ends, within the frame
        if (!meter.spend(length / kGifBytesPerUnit + 1)) {
            frame.stopped = true;
            return frame;
        }
        for (int i = 0; i < length; ++i) {
            const int byte = in.next();
            if (byte < 0)
                return frame;
            bits |= quint64(byte) << count;
            count += 8;
            while (count >= decoder.width()) {
                const int code = int(bits & ((1u << decoder.width()) - 1));
                bits >>= decoder.width();
                count -= decoder.width();
                frame.pixels += decoder.take(code);
                if (decoder.ended())
                    return frame;
                if (frame.pixels >= pixels) {
                    // This byte is the stream's last: its sub-block ends here, and the frame and
                    // the file with it.
                    if (i + 1 < length || in.at() < size) {
                        frame.cut.push_back({lengthAt, 1, QByteArray(1, char(i + 1))});
                        frame.cut.push_back({in.at(), size - in.at(), QByteArray("\0;", 2)});
                    }
                    return frame;
                }
            }
        }
    }
}

} // namespace fr::gif
