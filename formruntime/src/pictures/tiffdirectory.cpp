/*
 * Parses a TIFF's header and first directory straight from bytes, through a reader callback,
 * without decoding picture data. The header settles byte order and field widths, the entry loop
 * then notes the compression and where the piece arrays lie, and the arrays themselves are read
 * only on request. Each read is checked against the file's size. A false return means the header
 * or directory could not be read; unreadable arrays still give true, with empty lists.
 */
#include "pictures/tiffdirectory.h"

#include <QByteArray>
#include <QtEndian>

namespace fr::tiff {
namespace {

constexpr int kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325, kCompression = 259;
// More entries than the tags TIFF knows, many times over: the directory is damaged.
constexpr qint64 kMaxEntries = 4096;

// The file's bytes in its byte order.
class Bytes {
public:
    Bytes(const palettes::ReadAt& read, qint64 size) : m_read(read), m_size(size) {}
    // n bytes at offset, or nothing when the file has fewer.
    QByteArray at(qint64 offset, qint64 n) const
    {
        // Compared by subtraction, since offset + n could overflow. With a size of 100, 8 bytes at
        // 96 are refused because only 4 remain.
        if (offset < 0 || n < 0 || n > m_size - offset)
            return {};
        QByteArray bytes(qsizetype(n), Qt::Uninitialized);
        return m_read(offset, bytes.data(), n) == n ? bytes : QByteArray();
    }
    void setLittle(bool little) { m_little = little; }
    // An unsigned number of width bytes (2, 4 or 8) from data.
    quint64 number(const char* data, int width) const
    {
        const auto* p = reinterpret_cast<const uchar*>(data);
        switch (width) {
        case 2: return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        case 4: return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
        default: return m_little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
        }
    }

private:
    // Held by reference, so the reader must outlive this object.
    const palettes::ReadAt& m_read;
    qint64 m_size;
    bool m_little = true;
};

// 0 for other types, which makes values() read nothing.
int widthOf(int type) { return type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0; } // SHORT, LONG, LONG8

// An array entry: its count, and where its values lie (in the entry itself when they fit).
struct Array {
    int type = 0;
    qint64 count = 0;
    qint64 at = -1;
};

// Reads the array in one go. An unknown type or a range outside the file gives an empty list
// although count is above 0, which the caller detects by comparing sizes.
std::vector<qint64> values(const Bytes& file, const Array& a)
{
    const int width = widthOf(a.type);
    const QByteArray bytes = width > 0 ? file.at(a.at, a.count * width) : QByteArray();
    if (bytes.isEmpty() && a.count > 0)
        return {};
    std::vector<qint64> out(size_t(a.count));
    for (qint64 i = 0; i < a.count; ++i)
        out[size_t(i)] = qint64(file.number(bytes.constData() + i * width, width) & 0x7FFFFFFFFFFFFFFF);
    return out;
}

} // namespace

bool readDirectory(const palettes::ReadAt& read, qint64 size, Directory* directory, bool pieces)
{
    Bytes file(read, size);
    // A BigTIFF header takes 16 bytes, a classic one 8, so a file too short for the first is still
    // tried as the second.
    const QByteArray head = file.at(0, 16).isEmpty() ? file.at(0, 8) : file.at(0, 16);
    if (head.size() < 8 || (!head.startsWith("II") && !head.startsWith("MM")))
        return false;
    file.setLittle(head.startsWith("II"));
    const quint64 version = file.number(head.constData() + 2, 2);
    const bool big = version == 43;
    // BigTIFF also states its offset size, and only 8 is accepted.
    if (version != 42 && !(big && head.size() == 16 && file.number(head.constData() + 4, 2) == 8))
        return false;
    // An entry is tag (2), type (2), count and value field: 2 + 2 + 4 + 4 = 12 bytes in classic, 2
    // + 2 + 8 + 8 = 20 in BigTIFF.
    const int offsetWidth = big ? 8 : 4, countWidth = big ? 8 : 2, entryWidth = big ? 20 : 12;
    const auto directoryAt = qint64(file.number(head.constData() + (big ? 8 : 4), offsetWidth) & 0x7FFFFFFFFFFFFFFF);
    const QByteArray countBytes = file.at(directoryAt, countWidth);
    if (countBytes.isEmpty())
        return false;
    const auto entries = qint64(file.number(countBytes.constData(), countWidth));
    if (entries > kMaxEntries)
        return false;
    const QByteArray table = file.at(directoryAt + countWidth, entries * entryWidth);
    if (table.isEmpty() && entries > 0)
        return false;
    Array offsets, lengths;
    for (qint64 i = 0; i < entries; ++i) {
        const char* e = table.constData() + i * entryWidth;
        const auto tag = int(file.number(e, 2));
        const auto type = int(file.number(e + 2, 2));
        const auto count = qint64(file.number(e + 4, offsetWidth) & 0x7FFFFFFFFFFFFFFF);
        // The value field's place in the file, not in the table. In a classic directory at 8,
        // entry 1 has it at 8 + 2 + 12 + 4 + 4 = 30.
        const qint64 field = directoryAt + countWidth + i * entryWidth + 4 + offsetWidth;
        const int fieldWidth = offsetWidth;
        if (tag == kCompression && type == 3)
            directory->compression = int(file.number(e + 4 + offsetWidth, 2));
        // Strips and tiles share the two arrays; a later entry of the same kind replaces an
        // earlier one.
        if (tag == kStripOffsets || tag == kTileOffsets || tag == kStripByteCounts || tag == kTileByteCounts) {
            Array a{type, count, field};
            // Two SHORTs fill a classic field's 4 bytes and are read in place; three need 6, so
            // the field holds their offset instead.
            if (count * widthOf(type) > fieldWidth)
                a.at = qint64(file.number(e + 4 + offsetWidth, offsetWidth) & 0x7FFFFFFFFFFFFFFF);
            (tag == kStripOffsets || tag == kTileOffsets ? offsets : lengths) = a;
        }
    }
    // The count the entry declares, kept even when the arrays can't be read.
    directory->pieces = offsets.count;
    if (pieces) {
        directory->offsets = values(file, offsets);
        directory->lengths = values(file, lengths);
        // The lists are kept only as complete pairs, so that an index valid in one is valid in the
        // other.
        if (directory->offsets.size() != size_t(offsets.count) || directory->lengths.size() != directory->offsets.size()) {
            directory->offsets.clear();
            directory->lengths.clear();
        }
        // In a file of 1000 bytes, a piece at 900 with length 300 is cut to 100, and one starting
        // past the end to 0.
        for (size_t i = 0; i < directory->offsets.size(); ++i)
            directory->lengths[i] = std::clamp<qint64>(directory->lengths[i], 0, std::max<qint64>(0, size - directory->offsets[i]));
    }
    return true;
}

} // namespace fr::tiff
