/*
 * Turns a table's counts of codes by length and its symbols into lookups: the codes in order
 * first, then limits and offsets for each length, then two direct tables filled from those codes.
 * A refused table returns early, before either valid flag is set.
 */
#include "pictures/huffmantable.h"

#include <algorithm>

namespace fr::jpeg::eighth {

void HuffmanTable::derive()
{
    // One entry more than the 256 symbols allowed, so that a zero size ends the loops below even
    // for a full table.
    std::array<quint8, 257> size{};
    std::array<quint32, 257> code{};
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (p + bits[size_t(l)] > 256)
            return;
        for (int i = 0; i < bits[size_t(l)]; ++i)
            size[size_t(p++)] = quint8(l);
    }
    const int symbols = p;
    quint32 c = 0;
    int si = size[0];
    p = 0;
    while (size[size_t(p)]) {
        while (size[size_t(p)] == si)
            code[size_t(p++)] = c++;
        if (c >= (quint32(1) << si))
            return; // an all-ones code
        c <<= 1;
        ++si;
    }
    p = 0;
    for (int l = 1; l <= 16; ++l) {
        if (bits[size_t(l)]) {
            // Added to a code, this gives its symbol's place in values: after two 2-bit codes, the
            // first 3-bit code is 4 and its place 2, so the offset is -2.
            valoffset[size_t(l)] = p - qint32(code[size_t(p)]);
            p += bits[size_t(l)];
            maxcode[size_t(l)] = qint32(code[size_t(p - 1)]);
        } else {
            maxcode[size_t(l)] = -1;
        }
    }
    for (p = 0; p < symbols; ++p) {
        const int l = size[size_t(p)];
        if (l > kFast)
            continue;
        const quint32 first = code[size_t(p)] << (kFast - l), count = quint32(1) << (kFast - l);
        for (quint32 i = 0; i < count; ++i)
            fast[first + i] = quint16(l << 8 | values[size_t(p)]);
    }
    for (p = 0; p < symbols; ++p) {
        const int l = size[size_t(p)], run = values[size_t(p)] >> 4, bitsOfValue = values[size_t(p)] & 15;
        if (l + bitsOfValue > kFastAc)
            continue;
        const int spare = kFastAc - l - bitsOfValue;
        for (quint32 v = 0; v < (quint32(1) << bitsOfValue); ++v) {
            // The value as libjpeg extends it: below half its size's range, it is negative.
            const int value = bitsOfValue == 0 ? 0 : int(v) < (1 << (bitsOfValue - 1)) ? int(v) - (1 << bitsOfValue) + 1 : int(v);
            const quint32 entry =
                quint32(quint16(qint16(value))) << 16 | quint32(bitsOfValue) << 9 | quint32(run) << 5 | quint32(l + bitsOfValue);
            // The index is the code, the value's bits, then the spare bits: code 100 with symbol
            // 0x12 (run 1, size 2) and v = 1 fills 32 entries from 544 with the value -2.
            const quint32 first = (code[size_t(p)] << bitsOfValue | v) << spare;
            for (quint32 i = 0; i < (quint32(1) << spare); ++i)
                fastAc[first + i] = entry;
        }
    }
    validAc = true;
    // A symbol above 15 rules the table out for DC alone.
    validDc = std::all_of(values.begin(), values.begin() + symbols, [](quint8 v) { return v <= 15; });
}

} // namespace fr::jpeg::eighth
