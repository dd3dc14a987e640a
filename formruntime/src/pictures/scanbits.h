#pragma once
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "pictures/huffmantable.h"
#include "pictures/picturefile.h"
#include "pictures/readingstops.h"

// The bit reader of the eighth-scale reading (eighthscalesource.h): one scan's entropy-coded
// data as bits and Huffman codes, read a chunk at a time from where the scan starts.

namespace fr::jpeg::eighth {

constexpr qint64 kReadChunk = qint64(16) * 1024;

class ScanBits {
public:
    ScanBits(const PictureFile& file, qint64 at) : m_file(&file), m_next(at), m_buffer(size_t(kReadChunk)) {}

    // The next n bits, at most 16, without taking them; zeros past the data's end.
    int peek(int n)
    {
        if (m_count < n)
            fill();
        return int(m_acc >> (64 - n));
    }
    // Takes n bits that peek showed; past the data's end the data ended early.
    void take(int n) { consume(n); }

    int huffman(const HuffmanTable& t)
    {
        if (m_count < 16)
            fill();
        const int e = t.fast[size_t(m_acc >> (64 - HuffmanTable::kFast))];
        if (e) {
            consume(e >> 8);
            return e & 0xFF;
        }
        for (int l = HuffmanTable::kFast + 1; l <= 16; ++l) {
            const qint32 code = qint32(m_acc >> (64 - l));
            if (code <= t.maxcode[size_t(l)]) {
                consume(l);
                return t.values[size_t(code + t.valoffset[size_t(l)]) & 0xFF];
            }
        }
        throw Unreadable(); // libjpeg warns of a bad code and makes up a zero
    }
    int bits(int n)
    {
        if (n == 0)
            return 0;
        if (m_count < n)
            fill();
        const int v = int(m_acc >> (64 - n));
        consume(n);
        return v;
    }
    // Passes over n bits, any number of them.
    void skip(qint64 n)
    {
        if (n <= m_count && n < 64) {
            m_acc <<= n;
            m_count -= int(n);
            return;
        }
        while (n > 0) {
            if (m_count < n)
                fill();
            const int step = int(std::min<qint64>({n, 56, m_count}));
            if (step == 0)
                throw Unreadable(); // beyond a marker: the data ended early
            consume(step);
            n -= step;
        }
    }
    // The bytes read from the file since the last call.
    qint64 takeBytesRead() { return std::exchange(m_bytesRead, 0); }

    // At a restart: the bits left go, and the next marker must be RSTn.
    void restart(int n);

private:
    void consume(int n)
    {
        if (n > m_count)
            throw Unreadable(); // beyond a marker: the data ended early
        m_acc <<= n;
        m_count -= n;
    }
    int byte()
    {
        if (m_at == m_end) {
            const qint64 got = m_file->read(m_next, m_buffer.data(), kReadChunk);
            if (got <= 0)
                return -1;
            m_next += got;
            m_bytesRead += got;
            m_at = 0;
            m_end = got;
        }
        return m_buffer[size_t(m_at++)];
    }
    void fill()
    {
        // Whole bytes at once where none of them is FF, as most are.
        if (m_marker == 0 && m_end - m_at >= 8) {
            const int take = (64 - m_count) >> 3;
            quint64 word = 0;
            std::memcpy(&word, m_buffer.data() + m_at, 8);
            word = qFromBigEndian(word);
            const quint64 taken = take == 8 ? ~quint64(0) : ~(~quint64(0) >> (8 * take));
            const quint64 inverted = ~word | ~taken; // an FF byte taken is a zero byte here
            constexpr quint64 kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
            if (((inverted - kOnes) & ~inverted & kHighs) == 0) {
                m_acc |= (word & taken) >> m_count;
                m_count += 8 * take;
                m_at += take;
                return;
            }
        }
        while (m_count <= 56 && m_marker == 0) {
            int b = byte();
            if (b == 0xFF) {
                do
                    b = byte();
                while (b == 0xFF);
                if (b != 0) {
                    m_marker = b < 0 ? 0x100 : b;
                    return;
                }
                b = 0xFF;
            } else if (b < 0) {
                m_marker = 0x100;
                return;
            }
            m_acc |= quint64(b) << (56 - m_count);
            m_count += 8;
        }
    }

    const PictureFile* m_file;
    qint64 m_next;
    std::vector<uchar> m_buffer;
    qint64 m_at = 0, m_end = 0, m_bytesRead = 0;
    quint64 m_acc = 0;
    int m_count = 0;
    int m_marker = 0; // the marker that stopped the data, 0x100 for the file's end
};

} // namespace fr::jpeg::eighth
