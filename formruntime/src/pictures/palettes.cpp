#include "palettes.h"

namespace fr::palettes {
namespace {

constexpr int kGifTableEntries = 256;

// The colour table whose size field sits in the low bits of flags at `at`, when the flag above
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
