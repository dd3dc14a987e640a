#include "palettes.h"

#include <QtEndian>
#include <array>

namespace fr::palettes {
namespace {

} // namespace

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

// The color table whose size field sits in the low bits of flags at `at`, when the flag above
// them says there is one, filled out to 256 entries. Returns where the table now ends, or -1
// when the file ends inside it.
qsizetype fillOutGifTable(QByteArray& file, qsizetype at, qsizetype tableAt)
{
    const uchar flags = uchar(file[at]);
    if (!(flags & 0x80))
        return tableAt;
    const qsizetype entries = qsizetype(2) << (flags & 7);
    if (tableAt + entries * 3 > file.size())
        return -1;
    file.insert(tableAt + entries * 3, QByteArray((kGifTableEntries - entries) * 3, '\0'));
    file[at] = char(flags | 7);
    return tableAt + kGifTableEntries * 3;
}

} // namespace

void fillOutPng(QByteArray& file)
{
    qsizetype at = 8; // past the signature
    int depth = 0;
    while (at + 12 <= file.size()) {
        const qsizetype length = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (length > file.size() - at - 12)
            return;
        if (type == "IHDR") {
            if (length < 13 || uchar(file[at + 8 + 9]) != 3) // color type 3: indices into PLTE
                return;
            depth = uchar(file[at + 8 + 8]);
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
                return;
        } else if (type == "PLTE") {
            const qsizetype full = (qsizetype(1) << depth) * 3;
            if (depth == 0 || length % 3 != 0 || length >= full)
                return;
            QByteArray chunk(4, '\0');
            qToBigEndian(quint32(full), chunk.data());
            chunk += "PLTE" + file.mid(at + 8, length) + QByteArray(full - length, '\0');
            QByteArray crc(4, '\0');
            qToBigEndian(pngCrc(QByteArrayView(chunk).sliced(4)), crc.data());
            file.replace(at, 12 + length, chunk + crc);
            return;
        } else if (type == "IDAT") {
            return; // the palette comes before the data or not at all
        }
        at += 12 + length;
    }
}

void fillOutGif(QByteArray& file)
{
    constexpr qsizetype kScreenFlags = 10, kTableAt = 13;
    if (file.size() < kTableAt || !(file.startsWith("GIF87a") || file.startsWith("GIF89a")))
        return;
    qsizetype at = fillOutGifTable(file, kScreenFlags, kTableAt);
    // Extensions come before the first image; each is sub-blocks up to an empty one.
    while (at >= 0 && at < file.size()) {
        const uchar introducer = uchar(file[at]);
        if (introducer == 0x2C) { // image descriptor: its flags are its last byte of ten
            if (at + 10 <= file.size())
                fillOutGifTable(file, at + 9, at + 10);
            return;
        }
        if (introducer != 0x21)
            return;
        at += 2;
        while (at < file.size() && file[at] != 0)
            at += 1 + uchar(file[at]);
        ++at;
    }
}

} // namespace fr::palettes
