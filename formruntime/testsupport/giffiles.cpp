#include "giffiles.h"

#include <unordered_map>
#include <vector>

namespace fr::test {
namespace {

// Codes, least significant bit first, into sub-blocks of 255 bytes.
class CodeWriter {
public:
    void put(int code, int width)
    {
        m_bits |= quint64(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray subBlocks()
    {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xFF));
        m_count = 0;
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray block = m_bytes.mid(at, 255);
            out.append(char(block.size())).append(block);
        }
        return out.append('\0');
    }

private:
    QByteArray m_bytes;
    quint64 m_bits = 0;
    int m_count = 0;
};

// What a decoder's table does as it reads codes: the width of the next code, which grows as
// the table does and falls back at a clear code.
class DecoderTable {
public:
    explicit DecoderTable(int minimum) : m_minimum(minimum) { clear(); }
    void clear()
    {
        m_width = m_minimum + 1;
        m_next = (1 << m_minimum) + 2;
        m_first = true;
    }
    int width() const { return m_width; }
    int next() const { return m_next; }
    // After a code other than clear and end: the entry the decoder adds.
    void took()
    {
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_next < 4096 && ++m_next == (1 << m_width) && m_width < 12)
            ++m_width;
    }

private:
    int m_minimum;
    int m_width = 0, m_next = 0;
    bool m_first = true;
};

std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

} // namespace

QByteArray gifFile(const QImage& indexed, const GifOptions& options)
{
    const QList<QRgb> colors = indexed.colorTable();
    const int tableBits = colors.size() <= 4 ? 2 : colors.size() <= 16 ? 4 : 8;
    const int minimum = tableBits;
    const int clearCode = 1 << minimum, endCode = clearCode + 1;
    const int w = indexed.width(), h = indexed.height();
    QByteArray f("GIF89a");
    const auto put16 = [&f](int v) { f.append(char(v & 0xFF)).append(char(v >> 8)); };
    put16(w);
    put16(h);
    f.append(char(0x80 | (tableBits - 1))).append('\0').append('\0');
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb c = i < colors.size() ? colors[i] : qRgb(0, 0, 0);
        f.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    f.append(',');
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    f.append(char(options.interlaced ? 0x40 : 0)).append(char(minimum));

    CodeWriter out;
    DecoderTable decoder(minimum);
    std::unordered_map<quint32, int> table; // (prefix code << 8 | index) to its code
    const auto send = [&](int code) {
        out.put(code, decoder.width());
        if (code == clearCode) {
            decoder.clear();
            table.clear();
        } else {
            decoder.took();
        }
    };
    send(clearCode);
    int prefix = -1;
    int next = clearCode + 2; // the encoder's next entry, one ahead of the decoder's
    for (const int y : rowOrder(h, options.interlaced)) {
        const uchar* row = indexed.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int k = row[x];
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            const quint32 key = quint32(prefix) << 8 | quint32(k);
            if (const auto found = table.find(key); found != table.end()) {
                prefix = found->second;
                continue;
            }
            send(prefix);
            if (next < 4096) {
                table[key] = next++;
            } else {
                send(clearCode);
                next = clearCode + 2;
            }
            prefix = k;
        }
    }
    if (prefix >= 0)
        send(prefix);
    // Each code the one the decoder is about to make: the string before it and its own first
    // index once more, each one longer, until the table is full; then the longest, again and
    // again.
    for (qint64 i = 0; i < options.codesPastTheFrame; ++i)
        send(std::min(decoder.next(), 4095));
    send(endCode);
    return f + out.subBlocks() + ';';
}

} // namespace fr::test
