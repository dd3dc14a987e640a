#include "palettes.h"

#include <QtEndian>
#include <array>

namespace fr::palettes {

quint32 pngCrc(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ uchar(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

constexpr int kGifTableEntries = 256;

// The bytes of the file where asked, through a window of a few KiB: walking a GIF's sub-blocks
// asks for one byte at a time.
class Bytes {
public:
    Bytes(const ReadAt& read, qint64 size) : m_read(read), m_size(size) {}
    qint64 size() const { return m_size; }
    // n bytes from offset, or nothing when the file has fewer or cannot be read.
    QByteArray at(qint64 offset, qint64 n)
    {
        if (offset < 0 || n < 0 || n > m_size - offset)
            return {};
        if (offset < m_from || offset + n > m_from + m_window.size()) {
            m_window.resize(std::max<qint64>(n, kWindow));
            const qint64 got = m_read(offset, m_window.data(), std::min<qint64>(m_window.size(), m_size - offset));
            m_window.resize(std::max<qint64>(got, 0));
            m_from = offset;
            if (got < n)
                return {};
        }
        return m_window.mid(offset - m_from, n);
    }
    // One byte, or -1.
    int byte(qint64 offset)
    {
        const QByteArray b = at(offset, 1);
        return b.isEmpty() ? -1 : uchar(b[0]);
    }

private:
    static constexpr qint64 kWindow = 4096;
    const ReadAt& m_read;
    const qint64 m_size;
    QByteArray m_window;
    qint64 m_from = 0;
};

// The colour table whose size field sits in the low bits of the flags at `at`, when the flag above
// them says there is one, filled out to 256 entries from tableAt on. Returns where the table ends
// in the file, or -1 when the file ends inside it.
qint64 fillOutGifTable(Bytes& file, qint64 at, qint64 tableAt, std::vector<Splice>& splices)
{
    const int flags = file.byte(at);
    if (flags < 0)
        return -1;
    if (!(flags & 0x80))
        return tableAt;
    const qint64 entries = qint64(2) << (flags & 7);
    if (tableAt + entries * 3 > file.size())
        return -1;
    if (entries < kGifTableEntries) {
        splices.push_back({at, 1, QByteArray(1, char(flags | 7))});
        splices.push_back({tableAt + entries * 3, 0, QByteArray((kGifTableEntries - entries) * 3, '\0')});
    }
    return tableAt + entries * 3;
}

} // namespace

std::vector<Splice> fillOutPng(const ReadAt& read, qint64 size)
{
    Bytes file(read, size);
    qint64 at = 8; // past the signature
    int depth = 0;
    while (at + 12 <= size) {
        const QByteArray head = file.at(at, 8);
        if (head.isEmpty())
            return {};
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        if (length > size - at - 12)
            return {};
        if (type == "IHDR") {
            const QByteArray data = file.at(at + 8, 13);
            if (length < 13 || data.isEmpty() || uchar(data[9]) != 3) // colour type 3: indices into PLTE
                return {};
            depth = uchar(data[8]);
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
                return {};
        } else if (type == "PLTE") {
            const qint64 full = (qint64(1) << depth) * 3;
            if (depth == 0 || length % 3 != 0 || length >= full)
                return {};
            const QByteArray entries = file.at(at + 8, length);
            if (entries.size() != length)
                return {};
            QByteArray chunk(4, '\0');
            qToBigEndian(quint32(full), chunk.data());
            chunk += "PLTE" + entries + QByteArray(full - length, '\0');
            QByteArray crc(4, '\0');
            qToBigEndian(pngCrc(QByteArrayView(chunk).sliced(4)), crc.data());
            return {{at, 12 + length, chunk + crc}};
        } else if (type == "IDAT") {
            return {}; // the palette comes before the data or not at all
        }
        at += 12 + length;
    }
    return {};
}

std::vector<Splice> fillOutGif(const ReadAt& read, qint64 size)
{
    constexpr qint64 kScreenFlags = 10, kTableAt = 13;
    Bytes file(read, size);
    const QByteArray signature = file.at(0, 6);
    if (size < kTableAt || (signature != "GIF87a" && signature != "GIF89a"))
        return {};
    std::vector<Splice> splices;
    qint64 at = fillOutGifTable(file, kScreenFlags, kTableAt, splices);
    // Extensions come before the first image; each is sub-blocks up to an empty one.
    while (at >= 0 && at < size) {
        const int introducer = file.byte(at);
        if (introducer == 0x2C) { // image descriptor: its flags are its last byte of ten
            if (at + 10 <= size)
                fillOutGifTable(file, at + 9, at + 10, splices);
            break;
        }
        if (introducer != 0x21)
            break;
        at += 2;
        for (int length = file.byte(at); length > 0; length = file.byte(at))
            at += 1 + length;
        if (file.byte(at) < 0)
            break;
        ++at;
    }
    return splices;
}

} // namespace fr::palettes
