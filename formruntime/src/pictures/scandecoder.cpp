#include "pictures/scandecoder.h"

#include <array>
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

// The place of each byte's n'th bit set, 8 where it has fewer.
struct BitsOfBytes {
    std::array<std::array<quint8, 8>, 256> place{};
    BitsOfBytes()
    {
        for (int b = 0; b < 256; ++b) {
            int n = 0;
            place[size_t(b)].fill(8);
            for (int i = 0; i < 8; ++i)
                if (b >> i & 1)
                    place[size_t(b)][size_t(n++)] = quint8(i);
        }
    }
};
const BitsOfBytes kBitsOfBytes;

// The place of v's n'th bit set (from 0), 64 where it has fewer: without a branch on v, since
// the bits are the picture's and a branch on them is mispredicted half the time.
int placeOfBit(quint64 v, int n)
{
    constexpr quint64 kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    quint64 c = v - ((v >> 1) & 0x5555555555555555);
    c = (c & 0x3333333333333333) + ((c >> 2) & 0x3333333333333333);
    c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0F;
    const quint64 upTo = c * kOnes; // byte i: the bits set in bytes 0 to i
    // The bytes whose count up to them passes n, the first of them holding the bit.
    const quint64 past = ((upTo | kHighs) - quint64(n + 1) * kOnes) & kHighs;
    if (past == 0)
        return 64;
    const int byte = lowestPlace(past) >> 3;
    const int before = byte == 0 ? 0 : int((upTo >> (8 * byte - 8)) & 0xFF);
    return 8 * byte + kBitsOfBytes.place[size_t((v >> (8 * byte)) & 0xFF)][size_t(n - before)];
}

// A value of size bits as libjpeg extends it: below half its range it is negative.
int extended(int raw, int size) { return raw < (1 << (size - 1)) ? raw + (-(1 << size) + 1) : raw; }

} // namespace

void ScanDecoder::beforeMcu()
{
    if (scan->restartInterval == 0)
        return;
    if (restartsToGo == 0) {
        bits.restart(nextRestart);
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
    if (s.isDc() || eobrun == 0)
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

void ScanDecoder::block(int place, RowPlane& p, int row, int x)
{
    const Scan& s = *scan;
    qint16* b = p.block(row, x);
    if (s.ah == 0) {
        int diff = bits.huffman(*s.dc[size_t(place)]);
        if (diff)
            diff = extended(bits.bits(diff), diff);
        const qint64 dc = qint64(lastDc[size_t(place)]) + diff;
        if (dc > std::numeric_limits<int>::max() || dc < std::numeric_limits<int>::min())
            throw Unreadable();
        lastDc[size_t(place)] = int(dc);
        b[0] = wrap16(qint64(quint64(quint32(int(dc))) << s.al));
    } else if (bits.bits(1)) {
        b[0] = qint16(b[0] | (1 << s.al));
    }
}

qint64 ScanDecoder::blocks(RowPlane& p, int row, int x, int end)
{
    const Scan& s = *scan;
    if (s.isDc()) {
        for (int at = x; at < end; ++at) {
            beforeMcu();
            block(0, p, row, at);
        }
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
    while (x < end) {
        ++units;
        quint64* nonzero = p.nonzero.data() + p.index(row, x);
        // A refinement's run of end-of-bands passes blocks that take a correction bit for each
        // of their terms that is not zero: where they are not kept, the bits go all at once.
        if (!Keep && Refine && eobrun > 0) {
            qint64 n = std::min<qint64>(end - x, eobrun);
            if (scan->restartInterval)
                n = std::min<qint64>(n, restartsToGo);
            if (n > 0) {
                qint64 corrections = 0;
                for (qint64 i = 0; (inRow & inBand) != 0 && i < n; ++i) {
                    const int taken = ones(nonzero[i] & inBand);
                    corrections += taken;
                    units += taken != 0 ? 1 : 0;
                }
                bits.skip(corrections);
                eobrun -= unsigned(n);
                restartsToGo -= scan->restartInterval ? unsigned(n) : 0;
                x += int(n);
                continue;
            }
        }
        if (const int n = skippable(end - x, nonzero, inRow)) {
            x += n;
            continue;
        }
        beforeMcu();
        if constexpr (Refine)
            acRefine<Keep>(p.block(row, x), *nonzero);
        else
            acFirst<Keep>(p.block(row, x), *nonzero);
        inRow |= *nonzero;
        ++x;
    }
    return units;
}

template <bool Keep>
void ScanDecoder::acFirst(qint16* b, quint64& nonzero)
{
    const Scan& s = *scan;
    if (eobrun > 0) {
        --eobrun;
        return;
    }
    const HuffmanTable& t = *s.ac[0];
    for (int k = s.ss; k <= s.se; ++k) {
        int r = 0, size = 0, v = 0;
        // The symbol and its value's bits at once where both are short, as they mostly are.
        if (const quint32 e = t.fastAc[size_t(bits.peek(HuffmanTable::kFastAc))]) {
            bits.take(int(e & 31));
            r = int(e >> 5) & 15;
            size = int(e >> 9) & 15;
            v = qint16(quint16(e >> 16));
        } else {
            const int symbol = bits.huffman(t);
            r = symbol >> 4;
            size = symbol & 15;
            if (size)
                v = extended(bits.bits(size), size);
        }
        if (size) {
            k += r;
            if (k > s.se)
                throw Unreadable(); // libjpeg writes past the band
            const qint16 term = wrap16(qint64(quint64(quint32(v)) << s.al));
            if constexpr (Keep)
                b[kNatural[size_t(k)]] = term;
            if (term)
                nonzero |= quint64(1) << k;
            else
                nonzero &= ~(quint64(1) << k);
        } else if (r == 15) {
            k += 15;
        } else {
            eobrun = 1u << r;
            if (r)
                eobrun += unsigned(bits.bits(r));
            --eobrun;
            break;
        }
    }
}

template <bool Keep>
void ScanDecoder::correct(qint16* b, quint64 mask)
{
    if constexpr (Keep) {
        const int p1 = 1 << scan->al;
        for (; mask; mask &= mask - 1) {
            qint16& c = b[kNatural[size_t(lowestPlace(mask))]];
            if (bits.bits(1) && (c & p1) == 0)
                c = wrap16(qint64(c) + (c >= 0 ? p1 : -p1));
        }
    } else {
        bits.skip(ones(mask));
    }
}

template <bool Keep>
void ScanDecoder::acRefine(qint16* b, quint64& nonzero)
{
    const Scan& s = *scan;
    const int p1 = 1 << s.al;
    const quint64 inBand = band(s.ss, s.se);
    int k = s.ss;
    if (eobrun == 0) {
        const HuffmanTable& t = *s.ac[0];
        for (; k <= s.se; ++k) {
            int r = 0, size = 0;
            bool positive = false;
            // A size other than 1 is a bad code to libjpeg, which warns and reads one bit all
            // the same: such codes take the long way.
            const quint32 e = t.fastAc[size_t(bits.peek(HuffmanTable::kFastAc))];
            if (e && ((e >> 9) & 15) <= 1) {
                bits.take(int(e & 31));
                r = int(e >> 5) & 15;
                size = int(e >> 9) & 15;
                positive = qint16(quint16(e >> 16)) > 0;
            } else {
                const int symbol = bits.huffman(t);
                r = symbol >> 4;
                size = symbol & 15;
                if (size)
                    positive = bits.bits(1) != 0;
            }
            if (size == 0 && r != 15) {
                eobrun = 1u << r;
                if (r)
                    eobrun += unsigned(bits.bits(r));
                break;
            }
            // Over the terms that are not zero, each taking its correction bit, and r zero ones,
            // to the zero term where the new one goes (a run of 16 zeros: past the sixteenth).
            const quint64 from = ~quint64(0) << k;
            const quint64 zeros = ~nonzero & inBand & from;
            const int at = zeros == 0 ? s.se + 1 : r == 0 ? lowestPlace(zeros) : std::min(placeOfBit(zeros, r), s.se + 1);
            correct<Keep>(b, nonzero & from & (at >= 64 ? ~quint64(0) : (quint64(1) << at) - 1));
            k = at;
            if (size) {
                if (k > s.se)
                    throw Unreadable(); // libjpeg writes past the band
                if constexpr (Keep)
                    b[kNatural[size_t(k)]] = qint16(positive ? p1 : -p1);
                nonzero |= quint64(1) << k;
            }
        }
    }
    if (eobrun > 0) {
        if (k <= s.se)
            correct<Keep>(b, nonzero & band(k, s.se));
        --eobrun;
    }
}

} // namespace fr::jpeg::eighth
