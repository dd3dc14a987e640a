#include "pictures/scandecoder.h"

#include <limits>

namespace fr::jpeg::eighth {
namespace {

qint16 wrap16(qint64 v) { return static_cast<qint16>(static_cast<quint16>(static_cast<quint64>(v) & 0xFFFF)); }

// The zigzag places from..to as bits.
quint64 band(int from, int to) { return (to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1) & ~((quint64(1) << from) - 1); }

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
    if (s.isDc() && s.ah == 0) {
        int diff = bits.huffman(*s.dc[size_t(place)]);
        if (diff) {
            const int r = bits.bits(diff);
            diff = r < (1 << (diff - 1)) ? r + (-(1 << diff) + 1) : r;
        }
        const qint64 dc = qint64(lastDc[size_t(place)]) + diff;
        if (dc > std::numeric_limits<int>::max() || dc < std::numeric_limits<int>::min())
            throw Unreadable();
        lastDc[size_t(place)] = int(dc);
        b[0] = wrap16(qint64(quint64(quint32(int(dc))) << s.al));
    } else if (s.isDc()) {
        if (bits.bits(1))
            b[0] = qint16(b[0] | (1 << s.al));
    } else {
        quint64& nonzero = p.nonzero[p.index(row, x)];
        // A component whose AC terms an eighth does not use keeps only which are not zero, for the
        // refinement scans: its scans are decoded all the same, to fail where libjpeg would.
        const bool keep = p.stride == 64;
        if (s.ah == 0)
            keep ? acFirst<true>(b, nonzero) : acFirst<false>(b, nonzero);
        else
            keep ? acRefine<true>(b, nonzero) : acRefine<false>(b, nonzero);
        p.rowNonzero[size_t(row)] |= nonzero;
    }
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
        const int symbol = bits.huffman(t);
        int r = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
            k += r;
            if (k > s.se)
                throw Unreadable(); // libjpeg writes past the band
            r = bits.bits(size);
            const int v = r < (1 << (size - 1)) ? r + (-(1 << size) + 1) : r;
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

void ScanDecoder::correct(qint16& c, int p1)
{
    if (bits.bits(1) && (c & p1) == 0)
        c = wrap16(qint64(c) + (c >= 0 ? p1 : -p1));
}

template <bool Keep>
void ScanDecoder::acRefine(qint16* b, quint64& nonzero)
{
    const Scan& s = *scan;
    const int p1 = 1 << s.al;
    int k = s.ss;
    if (eobrun == 0) {
        const HuffmanTable& t = *s.ac[0];
        for (; k <= s.se; ++k) {
            const int symbol = bits.huffman(t);
            int r = symbol >> 4;
            int value = 0;
            if (symbol & 15) {
                // A size other than 1 is a bad code to libjpeg, which warns and goes on.
                value = bits.bits(1) ? p1 : -p1;
            } else if (r != 15) {
                eobrun = 1u << r;
                if (r)
                    eobrun += unsigned(bits.bits(r));
                break;
            }
            do {
                if ((nonzero >> k) & 1) {
                    if constexpr (Keep)
                        correct(b[kNatural[size_t(k)]], p1);
                    else
                        bits.bits(1);
                } else if (--r < 0) {
                    break;
                }
                ++k;
            } while (k <= s.se);
            if (value) {
                if (k > s.se)
                    throw Unreadable(); // libjpeg writes past the band
                if constexpr (Keep)
                    b[kNatural[size_t(k)]] = qint16(value);
                nonzero |= quint64(1) << k;
            }
        }
    }
    if (eobrun > 0) {
        if (k <= s.se) {
            const quint64 left = nonzero & band(k, s.se);
            if constexpr (Keep) {
                for (quint64 l = left; l; l &= l - 1)
                    correct(b[kNatural[size_t(__builtin_ctzll(l))]], p1);
            } else {
                bits.skip(__builtin_popcountll(left));
            }
        }
        --eobrun;
    }
}

} // namespace fr::jpeg::eighth
