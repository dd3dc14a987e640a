#include "pictures/huffmantable.h"

#include <algorithm>

namespace fr::jpeg::eighth {

void HuffmanTable::derive()
{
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
    validAc = true;
    validDc = std::all_of(values.begin(), values.begin() + symbols, [](quint8 v) { return v <= 15; });
}

} // namespace fr::jpeg::eighth
