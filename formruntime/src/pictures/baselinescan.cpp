#include "pictures/baselinescan.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace fr::jpeg::eighth {
namespace {

// Huffman tables of our own, which the header's scan names: libjpeg builds its decoding tables
// from them, though it decodes nothing with them.
struct BaselineTables {
    // DC: the 16 sizes, 5 bits each. AC: end of block in 2 bits, runs with sizes 1 and 2 in 7,
    // the rest (a run of 16 zeros and sizes 3 to 15) in 10.
    std::array<quint8, 17> dcBits{}, acBits{};
    std::vector<quint8> dcValues, acValues;

    BaselineTables()
    {
        for (int s = 0; s < 16; ++s)
            dcValues.push_back(quint8(s));
        dcBits[5] = 16;
        acValues.push_back(0x00);
        acBits[2] = 1;
        for (int r = 0; r < 16; ++r)
            for (int s = 1; s <= 2; ++s)
                acValues.push_back(quint8(r << 4 | s));
        acBits[7] = 32;
        acValues.push_back(0xF0);
        for (int r = 0; r < 16; ++r)
            for (int s = 3; s <= 15; ++s)
                acValues.push_back(quint8(r << 4 | s));
        acBits[10] = quint8(acValues.size() - 33);
    }
};

const BaselineTables& baselineTables()
{
    static const BaselineTables tables;
    return tables;
}

} // namespace

void BaselineScan::makeHeader(const ProgressiveFile& f)
{
    auto put = [&](std::initializer_list<int> bytes) {
        for (int b : bytes)
            m_header.push_back(quint8(b));
    };
    auto put16 = [&](int v) { put({v >> 8, v & 0xFF}); };
    put({0xFF, 0xD8});
    if (f.sawJfif)
        put({0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    if (f.sawAdobe)
        put({0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, f.adobeTransform});
    // Each component's own table, as it stood at the component's first scan.
    for (size_t c = 0; c < f.components.size(); ++c) {
        const auto& q = f.components[c].quant;
        const bool wide = std::any_of(q.begin(), q.end(), [](quint16 v) { return v > 255; });
        put({0xFF, 0xDB});
        put16(2 + 1 + 64 * (wide ? 2 : 1));
        put({int(wide) << 4 | int(c)});
        for (int i = 0; i < 64; ++i) {
            if (wide)
                put16(q[kNatural[size_t(i)]]);
            else
                put({q[kNatural[size_t(i)]]});
        }
    }
    const int n = int(f.components.size());
    put({0xFF, 0xC1});
    put16(8 + 3 * n);
    put({8});
    put16(f.height);
    put16(f.width);
    put({n});
    for (int c = 0; c < n; ++c) {
        const Component& k = f.components[size_t(c)];
        put({k.id, k.h << 4 | k.v, c});
    }
    const BaselineTables& t = baselineTables();
    put({0xFF, 0xC4});
    put16(2 + 17 + int(t.dcValues.size()) + 17 + int(t.acValues.size()));
    for (const auto& [index, bits, values] : {std::tuple{0x00, &t.dcBits, &t.dcValues}, std::tuple{0x10, &t.acBits, &t.acValues}}) {
        put({index});
        for (int l = 1; l <= 16; ++l)
            put({(*bits)[size_t(l)]});
        for (quint8 v : *values)
            put({v});
    }
    put({0xFF, 0xDA});
    put16(6 + 2 * n);
    put({n});
    for (const Component& k : f.components)
        put({k.id, 0});
    put({0, 63, 0});
}

} // namespace fr::jpeg::eighth
