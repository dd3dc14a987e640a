#pragma once
#include <QtGlobal>
#include <array>
#include <vector>

#include "pictures/progressivefile.h"

// The baseline scan that the eighth-scale reading (eighthscalesource.h) hands libjpeg: a header
// of the progressive file's frame and tables, Huffman tables of our own, and each row of MCUs'
// terms coded with them.

namespace fr::jpeg::eighth {

class BaselineScan {
public:
    // The bytes from the start marker to the scan's header of a file of this frame: its color
    // segments, each component's own quantization table as it stood at the component's first
    // scan, the frame, our Huffman tables and one scan of every component.
    void makeHeader(const ProgressiveFile& f);
    const std::vector<quint8>& header() const { return m_header; }

    // Component c's next block: its DC term, and its AC terms where acTerms; a block past the
    // picture's edge (real false) repeats the DC term before it and has no AC terms.
    void encodeBlock(int c, const qint16* b, bool real, bool acTerms);
    // The bytes coded so far, which start again empty at clear(); the bits short of a byte wait
    // for the next row.
    std::vector<quint8>& bytes() { return m_out; }
    void clear() { m_out.clear(); }
    // After the last row: the bits left, padded with ones, and the end marker.
    void finish();

private:
    // Bits into bytes, FF followed by 00.
    void put(quint32 bits, int length)
    {
        m_acc = (m_acc << length) | (bits & ((quint32(1) << length) - 1));
        m_count += length;
        while (m_count >= 8) {
            m_count -= 8;
            const quint8 b = quint8(m_acc >> m_count);
            m_out.push_back(b);
            if (b == 0xFF)
                m_out.push_back(0);
        }
    }
    void putValue(int v, int size)
    {
        if (size)
            put(quint32(v < 0 ? v - 1 : v), size);
    }

    std::vector<quint8> m_header;
    std::vector<quint8> m_out;
    quint64 m_acc = 0;
    int m_count = 0;
    std::array<int, 4> m_lastDc{};
};

} // namespace fr::jpeg::eighth
