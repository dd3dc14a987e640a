#include "pictures/scandecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace fr::jpeg::eighth {
namespace {

qint16 wrap16(qint64 v) { return static_cast<qint16>(static_cast<quint16>(static_cast<quint64>(v) & 0xFFFF)); }

// The zigzag places from..to as bits; none when to is below from.
quint64 band(int from, int to) { return (to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1) & ~((quint64(1) << from) - 1); }

// The bits set, without the library call that a processor of the baseline instruction set needs.
int ones(quint64 v)
{
    v -= (v >> 1) & 0x5555555555555555;
    v = (v & 0x3333333333333333) + ((v >> 2) & 0x3333333333333333);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return int((v * 0x0101010101010101) >> 56);
}

int lowestPlace(quint64 v) { return __builtin_ctzll(v); }

// Of each byte, the places of its bits set, packed a byte each from the lowest, and how many.
struct PlacesOfBytes {
    std::array<quint64, 256> places{};
    std::array<quint8, 256> count{};
    PlacesOfBytes()
    {
        for (int b = 0; b < 256; ++b) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (b >> i & 1)
                    places[size_t(b)] |= quint64(i) << (8 * n++);
            count[size_t(b)] = quint8(n);
        }
    }
};
const PlacesOfBytes kPlacesOfBytes;

// The places of mask's bits set, rising, into out from out[1] on (64 + 8 bytes); how many.
int placesOf(quint64 mask, quint8* out)
{
    int n = 1;
    for (int i = 0; i < 8; ++i) {
        const size_t b = size_t((mask >> (8 * i)) & 0xFF);
        const quint64 places = kPlacesOfBytes.places[b] + quint64(8 * i) * 0x0101010101010101;
        std::memcpy(out + n, &places, 8);
        n += kPlacesOfBytes.count[b];
    }
    return n - 1;
}

// A value of size bits as libjpeg extends it: below half its range it is negative.
int extended(int raw, int size) { return raw < (1 << (size - 1)) ? raw + (-(1 << size) + 1) : raw; }

// Of an AC table's fast entry (huffmantable.h): the bits taken, the run, the size, the value.
int taken(quint32 e) { return int(e & 31); }
int runOf(quint32 e) { return int(e >> 5) & 15; }
int sizeOf(quint32 e) { return int(e >> 9) & 15; }
int valueOf(quint32 e) { return qint16(quint16(e >> 16)); }
quint32 fastEntry(const HuffmanTable& t, const BitCursor& c) { return t.fastAc[size_t(c.window() >> (64 - HuffmanTable::kFastAc))]; }

} // namespace

void ScanDecoder::beforeMcu(BitCursor& c)
{
    if (scan->restartInterval == 0)
        return;
    if (restartsToGo == 0) {
        bits.update(c);
        bits.restart(nextRestart);
        c = bits.cursor();
        nextRestart = (nextRestart + 1) & 7;
        lastDc.fill(0);
        eobrun = 0;
        restartsToGo = scan->restartInterval;
    }
    --restartsToGo;
}

int ScanDecoder::skippable(int count, const quint64* nonzero, quint64 inRow)
{
    const Scan& s = *scan;
    if (eobrun == 0)
        return 0;
    qint64 n = std::min<qint64>(count, eobrun);
    if (s.restartInterval)
        n = std::min<qint64>(n, restartsToGo);
    if (s.ah != 0 && (inRow & band(s.ss, s.se)) != 0) {
        const quint64 inBand = band(s.ss, s.se);
        qint64 empty = 0;
        while (empty < n && (nonzero[empty] & inBand) == 0)
            ++empty;
        n = empty;
    }
    eobrun -= unsigned(n);
    restartsToGo -= s.restartInterval ? unsigned(n) : 0;
    return int(n);
}

void ScanDecoder::dcFirst(BitCursor& c, int place, qint16* b)
{
    const Scan& s = *scan;
    const HuffmanTable& t = *s.dc[size_t(place)];
    int diff = 0;
    // The size and the value's bits at once where both are short, as they mostly are.
    if (const quint32 e = fastEntry(t, c)) {
        c.position += unsigned(taken(e));
        diff = valueOf(e);
    } else if (const int size = ScanBits::huffman(c, t)) {
        diff = extended(c.bits(size), size);
    }
    const qint64 dc = qint64(lastDc[size_t(place)]) + diff;
    if (dc > std::numeric_limits<int>::max() || dc < std::numeric_limits<int>::min())
        throw Unreadable();
    lastDc[size_t(place)] = int(dc);
    b[0] = wrap16(qint64(quint64(quint32(int(dc))) << s.al));
}

void ScanDecoder::mcuRow(std::vector<RowPlane>& planes, const std::vector<Component>& components, int mcusPerRow)
{
    const Scan& s = *scan;
    BitCursor c = bits.cursor();
    for (int x = 0; x < mcusPerRow; ++x) {
        if (c.beyond())
            bits.update(c);
        beforeMcu(c);
        for (size_t i = 0; i < s.components.size(); ++i) {
            const int index = s.components[i];
            const Component& k = components[size_t(index)];
            RowPlane& p = planes[size_t(index)];
            for (int v = 0; v < k.v; ++v) {
                for (int h = 0; h < k.h; ++h) {
                    qint16* b = p.block(v, x * k.h + h);
                    if (s.ah == 0)
                        dcFirst(c, int(i), b);
                    else if (c.bits(1))
                        b[0] = qint16(b[0] | (1 << s.al));
                }
            }
        }
    }
    bits.update(c);
}

qint64 ScanDecoder::blocks(RowPlane& p, int row, int x, int end)
{
    const Scan& s = *scan;
    if (s.isDc()) {
        BitCursor c = bits.cursor();
        for (int at = x; at < end; ++at) {
            if (c.beyond())
                bits.update(c);
            beforeMcu(c);
            qint16* b = p.block(row, at);
            if (s.ah == 0)
                dcFirst(c, 0, b);
            else if (c.bits(1))
                b[0] = qint16(b[0] | (1 << s.al));
        }
        bits.update(c);
        return end - x;
    }
    const bool keep = p.stride == 64;
    if (s.ah == 0)
        return keep ? acBlocks<true, false>(p, row, x, end) : acBlocks<false, false>(p, row, x, end);
    return keep ? acBlocks<true, true>(p, row, x, end) : acBlocks<false, true>(p, row, x, end);
}

template <bool Keep, bool Refine>
qint64 ScanDecoder::acBlocks(RowPlane& p, int row, int x, int end)
{
    qint64 units = 0;
    quint64& inRow = p.rowNonzero[size_t(row)];
    const quint64 inBand = band(scan->ss, scan->se);
    quint64* nonzero = p.nonzero.data() + p.index(row, 0);
    BitCursor c = bits.cursor();
    while (x < end) {
        ++units;
        if (c.beyond())
            bits.update(c);
        // A refinement's run of end-of-bands passes blocks that take a correction bit for each
        // of their terms that is not zero: where they are not kept, the bits go all at once.
        if (!Keep && Refine && eobrun > 0) {
            qint64 n = std::min<qint64>(end - x, eobrun);
            if (scan->restartInterval)
                n = std::min<qint64>(n, restartsToGo);
            if (n > 0) {
                if ((inRow & inBand) != 0) {
                    for (qint64 i = 0; i < n; ++i) {
                        if (const quint64 m = nonzero[x + i] & inBand) {
                            c.position += unsigned(ones(m));
                            ++units;
                            if (c.beyond())
                                bits.update(c);
                        }
                    }
                }
                eobrun -= unsigned(n);
                restartsToGo -= scan->restartInterval ? unsigned(n) : 0;
                x += int(n);
                continue;
            }
        }
        if (const int n = skippable(end - x, nonzero + x, inRow)) {
            x += n;
            continue;
        }
        beforeMcu(c);
        if constexpr (Refine)
            acRefine<Keep>(c, p.block(row, x), nonzero[x]);
        else
            acFirst<Keep>(c, p.block(row, x), nonzero[x]);
        inRow |= nonzero[x];
        ++x;
    }
    bits.update(c);
    return units;
}

template <bool Keep>
void ScanDecoder::acFirst(BitCursor& c, qint16* b, quint64& nonzero)
{
    const Scan& s = *scan;
    if (eobrun > 0) {
        --eobrun;
        return;
    }
    const HuffmanTable& t = *s.ac[0];
    quint64 nz = nonzero;
    for (int k = s.ss; k <= s.se; ++k) {
        int r = 0, size = 0, v = 0;
        // The symbol and its value's bits at once where both are short, as they mostly are.
        if (const quint32 e = fastEntry(t, c)) {
            c.position += unsigned(taken(e));
            r = runOf(e);
            size = sizeOf(e);
            v = valueOf(e);
        } else {
            const int symbol = ScanBits::huffman(c, t);
            r = symbol >> 4;
            size = symbol & 15;
            if (size)
                v = extended(c.bits(size), size);
        }
        if (size) {
            k += r;
            if (k > s.se)
                throw Unreadable(); // libjpeg writes past the band
            const qint16 term = wrap16(qint64(quint64(quint32(v)) << s.al));
            if constexpr (Keep)
                b[kNatural[size_t(k)]] = term;
            const quint64 bit = quint64(1) << k;
            nz = term ? nz | bit : nz & ~bit;
        } else if (r == 15) {
            k += 15;
        } else {
            eobrun = (1u << r) - 1;
            if (r)
                eobrun += unsigned(c.bits(r));
            break;
        }
    }
    nonzero = nz;
}

template <bool Keep>
void ScanDecoder::correct(BitCursor& c, qint16* b, quint64 mask) const
{
    if constexpr (Keep) {
        const int p1 = 1 << scan->al;
        for (; mask; mask &= mask - 1) {
            qint16& term = b[kNatural[size_t(lowestPlace(mask))]];
            if (c.bits(1) && (term & p1) == 0)
                term = wrap16(qint64(term) + (term >= 0 ? p1 : -p1));
        }
    } else {
        c.position += unsigned(ones(mask));
    }
}

template <bool Keep>
void ScanDecoder::acRefine(BitCursor& cursor, qint16* b, quint64& nonzero)
{
    const Scan& s = *scan;
    const int p1 = 1 << s.al;
    const quint64 inBand = band(s.ss, s.se);
    quint64 nz = nonzero;
    if (eobrun > 0) {
        correct<Keep>(cursor, b, nz & inBand);
        --eobrun;
        return;
    }
    // The zero terms' places in the band, after the place just before it: each symbol goes to
    // the zero term r zero ones on, passing a correction bit for each term not zero between.
    std::array<quint8, 80> zeroAt;
    zeroAt[0] = quint8(s.ss - 1);
    const int zeros = placesOf(~nz & inBand, zeroAt.data());
    int j = 0; // the zero term last passed
    const HuffmanTable& t = *s.ac[0];
    // The bits from c's position on, taken by shifting them out: read again from the data
    // only once 40 are gone, so that the data is not read on the way from one symbol to the
    // next.
    BitCursor c = cursor;
    quint64 w = c.window();
    unsigned gone = 0;
    const auto sync = [&] {
        c.position += gone;
        gone = 0;
    };
    // The correction bits of the terms not zero after the zero term j and before the place to,
    // with zerosBetween zero terms between.
    const auto passTo = [&](int to, int zerosBetween) {
        const int from = zeroAt[size_t(j)] + 1;
        if constexpr (Keep) {
            const quint64 between = to >= 64 ? inBand : (quint64(1) << to) - 1;
            if (const quint64 mask = nz & between & ~((quint64(1) << from) - 1)) {
                sync();
                correct<true>(c, b, mask);
                w = c.window();
            }
        } else {
            gone += unsigned(to - from - zerosBetween);
        }
    };
    for (;;) {
        if (gone > 40) {
            sync();
            w = c.window();
        }
        int r = 0, size = 0;
        bool positive = false;
        // A size other than 1 is a bad code to libjpeg, which warns and reads one bit all
        // the same: such codes take the long way.
        const quint32 e = t.fastAc[size_t((w << gone) >> (64 - HuffmanTable::kFastAc))];
        if (e && sizeOf(e) <= 1) {
            gone += unsigned(taken(e));
            r = runOf(e);
            size = sizeOf(e);
            positive = valueOf(e) > 0;
        } else {
            sync();
            const int symbol = ScanBits::huffman(c, t);
            r = symbol >> 4;
            size = symbol & 15;
            if (size)
                positive = c.bits(1) != 0;
            w = c.window();
        }
        if (size == 0 && r != 15) {
            sync();
            eobrun = 1u << r;
            if (r)
                eobrun += unsigned(c.bits(r));
            w = c.window();
            break;
        }
        const int to = j + 1 + r;
        if (to > zeros) {
            // Past the band: every term not zero left takes its bit, and a new one goes past.
            if (size)
                throw Unreadable(); // libjpeg writes past the band
            passTo(s.se + 1, zeros - j);
            sync();
            nonzero = nz;
            cursor = c;
            return;
        }
        const int at = zeroAt[size_t(to)];
        passTo(at, r);
        if (size) {
            nz |= quint64(1) << at;
            if constexpr (Keep)
                b[kNatural[size_t(at)]] = qint16(positive ? p1 : -p1);
        }
        j = to;
        if (at == s.se)
            break;
    }
    if (eobrun > 0) {
        passTo(s.se + 1, zeros - j);
        --eobrun;
    }
    sync();
    nonzero = nz;
    cursor = c;
}

namespace {

// Of one of refineTogether's scans, what its symbols do not wait on.
struct RefineLane {
    ScanDecoder& d;
    RowPlane& p;
    int row;
    BitCursor c;
    int x = 0;
    qint64 units = 0;
};

// And what they wait on, held in registers once the functions below are inlined: the bits
// shifted out of a word, the zero terms' places of the block (as acRefine), the zero term last
// passed, which terms are not zero.
struct RefineBlock {
    quint64 w = 0, nz = 0;
    unsigned gone = 0;
    int j = 0, zeros = 0;
    bool in = false;
    std::array<quint8, 80> zeroAt{};
};

// To the lane's next block with symbols to read, passing runs of end-of-bands as acBlocks does;
// false at the row's end.
[[gnu::always_inline]] inline bool enterBlock(RefineLane& l, RefineBlock& h, int end)
{
    const Scan& s = *l.d.scan;
    const quint64 inBand = band(s.ss, s.se);
    quint64& inRow = l.p.rowNonzero[size_t(l.row)];
    quint64* masks = l.p.nonzero.data() + l.p.index(l.row, 0);
    while (l.x < end) {
        ++l.units;
        if (l.c.beyond())
            l.d.bits.update(l.c);
        if (l.d.eobrun > 0) {
            qint64 n = std::min<qint64>(end - l.x, l.d.eobrun);
            if (s.restartInterval)
                n = std::min<qint64>(n, l.d.restartsToGo);
            if (n > 0) {
                if ((inRow & inBand) != 0) {
                    for (qint64 i = 0; i < n; ++i) {
                        if (const quint64 m = masks[l.x + i] & inBand) {
                            l.c.position += unsigned(ones(m));
                            ++l.units;
                            if (l.c.beyond())
                                l.d.bits.update(l.c);
                        }
                    }
                }
                l.d.eobrun -= unsigned(n);
                l.d.restartsToGo -= s.restartInterval ? unsigned(n) : 0;
                l.x += int(n);
                continue;
            }
        }
        l.d.beforeMcu(l.c); // which leaves no run of end-of-bands
        h.nz = masks[l.x];
        h.zeroAt[0] = quint8(s.ss - 1);
        h.zeros = placesOf(~h.nz & inBand, h.zeroAt.data());
        h.j = 0;
        h.w = l.c.window();
        h.gone = 0;
        h.in = true;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline void leaveBlock(RefineLane& l, RefineBlock& h)
{
    l.c.position += h.gone;
    h.gone = 0;
    l.p.nonzero[l.p.index(l.row, l.x)] = h.nz;
    l.p.rowNonzero[size_t(l.row)] |= h.nz;
    ++l.x;
    h.in = false;
}

// The block's next symbol, as acRefine reads it.
[[gnu::always_inline]] inline void stepBlock(RefineLane& l, RefineBlock& h, const HuffmanTable& t, int se)
{
    if (h.gone > 40) {
        l.c.position += h.gone;
        h.gone = 0;
        h.w = l.c.window();
    }
    int r = 0, size = 0;
    const quint32 e = t.fastAc[size_t((h.w << h.gone) >> (64 - HuffmanTable::kFastAc))];
    if (e && sizeOf(e) <= 1) [[likely]] {
        h.gone += unsigned(taken(e));
        r = runOf(e);
        size = sizeOf(e);
    } else {
        l.c.position += h.gone;
        h.gone = 0;
        const int symbol = ScanBits::huffman(l.c, t);
        r = symbol >> 4;
        size = symbol & 15;
        if (size)
            l.c.bits(1);
        h.w = l.c.window();
    }
    if (size == 0 && r != 15) {
        l.c.position += h.gone;
        h.gone = 0;
        l.d.eobrun = 1u << r;
        if (r)
            l.d.eobrun += unsigned(l.c.bits(r));
        l.c.position += unsigned(se - h.zeroAt[size_t(h.j)] - (h.zeros - h.j));
        --l.d.eobrun;
        leaveBlock(l, h);
        return;
    }
    const int to = h.j + 1 + r;
    if (to > h.zeros) [[unlikely]] {
        if (size)
            throw Unreadable(); // libjpeg writes past the band
        h.gone += unsigned(se - h.zeroAt[size_t(h.j)] - (h.zeros - h.j));
        leaveBlock(l, h);
        return;
    }
    const int at = h.zeroAt[size_t(to)];
    h.gone += unsigned(at - h.zeroAt[size_t(h.j)] - 1 - r);
    if (size)
        h.nz |= quint64(1) << at;
    h.j = to;
    if (at == se)
        leaveBlock(l, h);
}

} // namespace

qint64 ScanDecoder::refineTogether(ScanDecoder& a, RowPlane& pa, int rowA, ScanDecoder& b, RowPlane& pb, int rowB, int end)
{
    RefineLane la{a, pa, rowA, a.bits.cursor()}, lb{b, pb, rowB, b.bits.cursor()};
    RefineBlock ha, hb;
    const HuffmanTable& ta = *a.scan->ac[0];
    const HuffmanTable& tb = *b.scan->ac[0];
    const int sea = a.scan->se, seb = b.scan->se;
    for (;;) {
        if (!ha.in && !enterBlock(la, ha, end))
            break;
        if (!hb.in && !enterBlock(lb, hb, end))
            break;
        do {
            stepBlock(la, ha, ta, sea);
            stepBlock(lb, hb, tb, seb);
        } while (ha.in && hb.in);
    }
    // One of them is through its row: the other on its own.
    while (ha.in || enterBlock(la, ha, end))
        stepBlock(la, ha, ta, sea);
    while (hb.in || enterBlock(lb, hb, end))
        stepBlock(lb, hb, tb, seb);
    a.bits.update(la.c);
    b.bits.update(lb.c);
    return la.units + lb.units;
}

} // namespace fr::jpeg::eighth
