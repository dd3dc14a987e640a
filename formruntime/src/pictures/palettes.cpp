#include "pictures/palettes.h"

namespace fr::palettes {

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

// The color table whose size field sits in the low bits of the flags at `at`, when the flag above
// them says there is one, filled out to 256 entries from tableAt on. Returns where the table ends
// in the file, or -1 when the file ends inside it.
// With splices null, only where the table ends.
qint64 fillOutGifTable(Bytes& file, qint64 at, qint64 tableAt, std::vector<Splice>* splices) // NOLINT(bugprone-easily-swappable-parameters)
{
    const int flags = file.byte(at);
    if (flags < 0)
        return -1;
    if (!(flags & 0x80))
        return tableAt;
    const qint64 entries = qint64(2) << (flags & 7);
    if (tableAt + entries * 3 > file.size())
        return -1;
    if (splices && entries < kGifTableEntries) {
        splices->push_back({at, 1, QByteArray(1, char(flags | 7))});
        splices->push_back({tableAt + entries * 3, 0, QByteArray((kGifTableEntries - entries) * 3, '\0')});
    }
    return tableAt + entries * 3;
}

// Where the first image descriptor starts, past the screen's table and the extensions before
// it, that table filled out on the way when splices is given; -1 where the file does not parse
// as far.
qint64 firstImage(Bytes& file, std::vector<Splice>* splices)
{
    constexpr qint64 kScreenFlags = 10, kTableAt = 13;
    const QByteArray signature = file.at(0, 6);
    if (file.size() < kTableAt || (signature != "GIF87a" && signature != "GIF89a"))
        return -1;
    qint64 at = fillOutGifTable(file, kScreenFlags, kTableAt, splices);
    // Extensions come before the first image; each is sub-blocks up to an empty one.
    while (at >= 0 && at < file.size()) {
        const int introducer = file.byte(at);
        if (introducer == 0x2C) // image descriptor
            return at + 10 <= file.size() ? at : -1;
        if (introducer != 0x21)
            return -1;
        at += 2;
        for (int length = file.byte(at); length > 0; length = file.byte(at))
            at += 1 + length;
        if (file.byte(at) < 0)
            return -1;
        ++at;
    }
    return -1;
}

} // namespace

std::vector<Splice> fillOutGif(const ReadAt& read, qint64 size)
{
    Bytes file(read, size);
    std::vector<Splice> splices;
    // The image descriptor's flags are its last byte of ten.
    if (const qint64 at = firstImage(file, &splices); at >= 0)
        fillOutGifTable(file, at + 9, at + 10, &splices);
    return splices;
}

qint64 gifFirstImage(const ReadAt& read, qint64 size)
{
    Bytes file(read, size);
    return firstImage(file, nullptr);
}

} // namespace fr::palettes
