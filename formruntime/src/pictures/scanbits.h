#pragma once
#include <QtEndian>
#include <QtGlobal>
#include <cstring>
#include <utility>
#include <vector>

#include "pictures/huffmantable.h"
#include "pictures/picturefile.h"
#include "pictures/readingstops.h"

// The bit reader of the eighth-scale reading (eighthscalesource.h): one scan's entropy-coded
// data, its stuffed bytes taken out a buffer at a time, read as bits from a position, so that
// bits passed over (a refinement's corrections where the terms are not kept) cost an addition.

namespace fr::jpeg::eighth {

constexpr qint64 kReadChunk = qint64(8) * 1024;  // read from the file at a time
constexpr qint64 kDataChunk = qint64(16) * 1024; // of data with its stuffed bytes taken out
// The most that a block, or an MCU of an interleaved scan, may take (256 bytes), with room to
// spare: this much can always be read past the position, zeros past the data's end.
constexpr qint64 kSlack = 512;

// Where the reading is, held in registers by the loops that decode: the data, the position in
// bits, and the position past which the reader must be asked for more (ScanBits::more).
struct BitCursor {
    const uchar* data;
    quint64 position;
    quint64 limit;

    // The next 57 bits at least, from the highest bit down.
    quint64 window() const
    {
        quint64 word = 0;
        std::memcpy(&word, data + (position >> 3), 8);
        return qFromBigEndian(word) << (position & 7);
    }
    int bits(int n) // n from 1 to 32
    {
        const int v = int(window() >> (64 - n));
        position += unsigned(n);
        return v;
    }
    bool beyond() const { return position > limit; }
};

class ScanBits {
public:
    ScanBits(const PictureFile& file, qint64 at);

    BitCursor cursor() const { return {m_data.data(), m_position, m_limit}; }
    // The cursor back, and more data where it went past its limit; Unreadable where it went past
    // the data's end (libjpeg warns of the data ending early).
    void update(BitCursor& c)
    {
        m_position = c.position;
        if (c.beyond())
            more();
        c = cursor();
    }

    // A Huffman code longer than a table's fast look-up takes, at the cursor.
    static int slowHuffman(BitCursor& c, const HuffmanTable& t)
    {
        const quint64 w = c.window();
        for (int l = HuffmanTable::kFast + 1; l <= 16; ++l) {
            const qint32 code = qint32(w >> (64 - l));
            if (code <= t.maxcode[size_t(l)]) {
                c.position += unsigned(l);
                return t.values[size_t(code + t.valoffset[size_t(l)]) & 0xFF];
            }
        }
        throw Unreadable(); // libjpeg warns of a bad code and makes up a zero
    }
    static int huffman(BitCursor& c, const HuffmanTable& t)
    {
        const int e = t.fast[size_t(c.window() >> (64 - HuffmanTable::kFast))];
        if (e) {
            c.position += unsigned(e >> 8);
            return e & 0xFF;
        }
        return slowHuffman(c, t);
    }

    // The bytes read from the file since the last call.
    qint64 takeBytesRead() { return std::exchange(m_bytesRead, 0); }

    // At a restart: the bits left go, and the next marker must be RSTn.
    void restart(int n);

private:
    void more();
    void takeOutStuffing();
    int byte();

    const PictureFile* m_file;
    qint64 m_next;
    std::vector<uchar> m_raw, m_data;
    qint64 m_at = 0, m_end = 0, m_bytesRead = 0;
    qint64 m_length = 0; // of the data in m_data
    quint64 m_position = 0, m_limit = 0;
    int m_marker = 0; // the marker that ended the data, 0x100 for the file's end; 0 before it
};

} // namespace fr::jpeg::eighth
