/*
 * Builds small grey TIFF files byte by byte in memory. A caller gives TiffWriter its directory
 * entries, then calls file() with everything that follows the directory. Entries hold absolute
 * file positions, so the layout is worked out first: tailAt() tells from a fixed entry count where
 * the tail will begin. That count must equal the number of entry() calls, or the stored offsets
 * miss their data.
 */
#include "tifffiles.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace fr::test {
namespace {

// A little-endian classic TIFF: its header, its one directory, then the arrays and data.
class TiffWriter {
public:
    void entry(quint16 tag, quint16 type, quint32 count, quint32 value) { m_entries.push_back({tag, type, count, value}); }
    // The file, with `tail` (arrays and data) placed right after the directory, at tailAt().
    QByteArray file(const QByteArray& tail) const
    {
        // The length is given because the signature ends in a zero byte, which a plain string
        // constructor would drop.
        QByteArray f("II*\0", 4);
        put32(f, 8);
        put16(f, quint16(m_entries.size()));
        for (const Entry& e : m_entries) {
            put16(f, e.tag);
            put16(f, e.type);
            put32(f, e.count);
            put32(f, e.value);
        }
        put32(f, 0);
        return f + tail;
    }
    // Nine entries give 8 + 2 + 108 + 4 = 122.
    quint32 tailAt(int entries) const { return quint32(8 + 2 + 12 * entries + 4); }

private:
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    static void put16(QByteArray& f, quint16 v) { f.append(char(v & 0xFF)).append(char(v >> 8)); }
    static void put32(QByteArray& f, quint32 v)
    {
        put16(f, quint16(v & 0xFFFF));
        put16(f, quint16(v >> 16));
    }
    std::vector<Entry> m_entries;
};

constexpr quint16 kShort = 3, kLong = 4;

QByteArray littleEndian32(const std::vector<quint32>& values)
{
    QByteArray bytes(qsizetype(values.size() * 4), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian(values[i], bytes.data() + i * 4);
    return bytes;
}

} // namespace

QByteArray tiffOfStrips(int width, int height, int rowsPerStrip)
{
    // Rounds up so that a shorter last strip counts too: 5 rows in strips of 2 make 3.
    // rowsPerStrip must not be zero.
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    constexpr int kEntries = 9;
    TiffWriter t;
    // With 3 strips the offsets start at 122, the counts at 134 and the pixels at 146.
    const quint32 offsetsAt = t.tailAt(kEntries), countsAt = offsetsAt + quint32(strips) * 4, dataAt = countsAt + quint32(strips) * 4;
    const quint32 stripBytes = quint32(width) * quint32(rowsPerStrip);
    std::vector<quint32> offsets(static_cast<size_t>(strips)), counts(static_cast<size_t>(strips));
    for (int i = 0; i < strips; ++i) {
        offsets[size_t(i)] = dataAt + quint32(i) * stripBytes;
        counts[size_t(i)] = quint32(width) * quint32(std::min(rowsPerStrip, height - i * rowsPerStrip));
    }
    // Entries go in by ascending tag, as TIFF demands; file() does not sort them.
    t.entry(256, kLong, 1, quint32(width));
    t.entry(257, kLong, 1, quint32(height));
    t.entry(258, kShort, 1, 8);
    t.entry(259, kShort, 1, 1); // no compression
    t.entry(262, kShort, 1, 1); // black is zero
    // A single value fits in the entry itself, where TIFF expects it instead of the position of an
    // array. The tail still carries both one-element arrays, and dataAt already skips them.
    t.entry(273, kLong, quint32(strips), strips == 1 ? dataAt : offsetsAt);
    t.entry(277, kShort, 1, 1);
    t.entry(278, kLong, 1, quint32(rowsPerStrip));
    t.entry(279, kLong, quint32(strips), strips == 1 ? counts[0] : countsAt);
    return t.file(littleEndian32(offsets) + littleEndian32(counts) + QByteArray(qsizetype(width) * height, '\0'));
}

QByteArray tiffOfJpeg(const QByteArray& greyJpeg, int width, int height)
{
    constexpr int kEntries = 9;
    TiffWriter t;
    t.entry(256, kLong, 1, quint32(width));
    t.entry(257, kLong, 1, quint32(height));
    t.entry(258, kShort, 1, 8);
    t.entry(259, kShort, 1, 7); // JPEG
    t.entry(262, kShort, 1, 1);
    t.entry(273, kLong, 1, t.tailAt(kEntries));
    t.entry(277, kShort, 1, 1);
    t.entry(278, kLong, 1, quint32(height));
    t.entry(279, kLong, 1, quint32(greyJpeg.size()));
    return t.file(greyJpeg);
}

} // namespace fr::test
