#include "pictures/baselinescan.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "pictures/readingstops.h"

namespace fr::jpeg::eighth {
namespace {

// Huffman tables of our own that code every value a 16-bit term can take but -32768.
struct BaselineTables {
    // DC: the 16 sizes, 5 bits each. AC: end of block in 2 bits, runs with sizes 1 and 2 in 7,
    // the rest (a run of 16 zeros and sizes 3 to 15) in 10.
    std::array<quint8, 17> dcBits{}, acBits{};
    std::vector<quint8> dcValues, acValues;
    std::array<std::pair<quint16, quint8>, 16> dcCode{};
    std::array<std::pair<quint16, quint8>, 256> acCode{};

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
        assign(dcBits, dcValues, dcCode.data());
        assign(acBits, acValues, acCode.data());
    }
    static void assign(const std::array<quint8, 17>& bits, const std::vector<quint8>& values, std::pair<quint16, quint8>* codes)
    {
        quint16 code = 0;
        size_t p = 0;
        for (int l = 1; l <= 16; ++l) {
            for (int i = 0; i < bits[size_t(l)]; ++i)
                codes[values[p++]] = {code++, quint8(l)};
            code = quint16(code << 1);
        }
    }
};

const BaselineTables& baselineTables()
{
    static const BaselineTables tables;
    return tables;
}

int sizeOf(int v)
{
    int size = 0;
    for (unsigned a = unsigned(v < 0 ? -v : v); a; a >>= 1)
        ++size;
    return size;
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

void BaselineScan::encodeBlock(int c, const qint16* b, bool real, bool acTerms)
{
    const BaselineTables& t = baselineTables();
    const int dc = real ? b[0] : m_lastDc[size_t(c)];
    const int diff = dc - m_lastDc[size_t(c)];
    if (diff > 32767 || diff < -32767)
        throw Unreadable();
    m_lastDc[size_t(c)] = dc;
    const int size = sizeOf(diff);
    put(t.dcCode[size_t(size)].first, t.dcCode[size_t(size)].second);
    putValue(diff, size);
    int run = 0;
    if (real && acTerms) {
        for (int k = 1; k < 64; ++k) {
            const int v = b[kNatural[size_t(k)]];
            if (v == 0) {
                ++run;
                continue;
            }
            if (v == -32768)
                throw Unreadable();
            for (; run > 15; run -= 16)
                put(t.acCode[0xF0].first, t.acCode[0xF0].second);
            const int vs = sizeOf(v);
            const auto& code = t.acCode[size_t(run << 4 | vs)];
            put(code.first, code.second);
            putValue(v, vs);
            run = 0;
        }
        if (run == 0)
            return;
    }
    put(t.acCode[0].first, t.acCode[0].second);
}

void BaselineScan::finish()
{
    if (m_count > 0)
        put(0x7F, 8 - m_count); // padded with ones
    m_out.push_back(0xFF);
    m_out.push_back(0xD9);
}

} // namespace fr::jpeg::eighth
