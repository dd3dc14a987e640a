#include "pictures/eighthscalesource.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "pictures/filestream.h"
#include "pictures/jpegcodec.h"

// Throughout, the scans are decoded as libjpeg decodes them (jdphuff.c), down to the 16-bit
// wrap of a coefficient, so that the terms handed on are the ones libjpeg would hold. Whatever
// libjpeg would warn of or fail on, or treat in a way of its own, sends the file back to it.

namespace fr::jpeg {
namespace {

// Zigzag order to natural order.
constexpr std::array<quint8, 64> kNatural = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
    13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63};

constexpr int kBlocksInMcu = 10; // the most an interleaved scan may hold, here and in libjpeg
constexpr qint64 kReadChunk = qint64(16) * 1024;

// Thrown where the file holds what is not read as libjpeg reads it; caught before libjpeg's
// code is reached again.
struct Unreadable {};
struct Stopped {}; // by the work meter

qint16 wrap16(qint64 v) { return static_cast<qint16>(static_cast<quint16>(static_cast<quint64>(v) & 0xFFFF)); }

// A Huffman table as a DHT segment defines it, and its decoding tables (libjpeg's
// jpeg_make_d_derived_tbl, which refuses the same tables).
struct Huffman {
    std::array<quint8, 17> bits{};
    std::array<quint8, 256> values{};
    // Codes of up to kFast bits at once: length << 8 | symbol, 0 for a longer code.
    static constexpr int kFast = 9;
    std::array<quint16, 1 << kFast> fast{};
    std::array<qint32, 18> maxcode{};
    std::array<qint32, 18> valoffset{};
    bool validAc = false, validDc = false;

    void derive()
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
};

struct Component {
    int id = 0, h = 1, v = 1, quantSlot = 0;
    int widthInBlocks = 0, heightInBlocks = 0;
    bool latched = false;
    std::array<quint16, 64> quant{}; // natural order, as the component's first scan found it
    std::array<int, 64> coefBits;    // as libjpeg's coef_bits: the lowest bit sent, -1 for none
    Component() { coefBits.fill(-1); }
};

struct Scan {
    std::vector<int> components; // frame indices, in the scan's order
    int ss = 0, se = 0, ah = 0, al = 0;
    unsigned restartInterval = 0;
    qint64 data = 0;                                      // where the entropy-coded data starts
    std::array<std::shared_ptr<const Huffman>, 4> dc, ac; // by place in the scan
    bool isDc() const { return ss == 0; }
};

// The frame and the scans of a progressive file, read from its markers.
struct Layout {
    int width = 0, height = 0;
    std::vector<Component> components;
    int maxH = 1, maxV = 1, mcusPerRow = 0, mcuRows = 0;
    bool sawJfif = false, sawAdobe = false;
    int adobeTransform = 0;
    std::vector<Scan> scans;
};

// One scan's entropy-coded data as bits, read a chunk at a time from where the scan starts.
// Bytes are taken as libjpeg takes them: FF 00 is FF, fill bytes before a marker go, and a
// marker stops the data; bits asked for beyond it mean the data ended early.
class ScanBits {
public:
    ScanBits(const PictureFile& file, qint64 at) : m_file(&file), m_next(at), m_buffer(size_t(kReadChunk)) {}

    int huffman(const Huffman& t)
    {
        if (m_count < 16)
            fill();
        const int e = t.fast[size_t(m_acc >> (64 - Huffman::kFast))];
        if (e) {
            consume(e >> 8);
            return e & 0xFF;
        }
        for (int l = Huffman::kFast + 1; l <= 16; ++l) {
            const qint32 code = qint32(m_acc >> (64 - l));
            if (code <= t.maxcode[size_t(l)]) {
                consume(l);
                return t.values[size_t(code + t.valoffset[size_t(l)]) & 0xFF];
            }
        }
        throw Unreadable(); // libjpeg warns of a bad code and makes up a zero
    }
    int bits(int n)
    {
        if (n == 0)
            return 0;
        if (m_count < n)
            fill();
        const int v = int(m_acc >> (64 - n));
        consume(n);
        return v;
    }
    // The bytes read from the file since the last call.
    qint64 takeBytesRead() { return std::exchange(m_bytesRead, 0); }

    // At a restart: the bits left go, and the next marker must be RSTn.
    void restart(int n)
    {
        m_acc = 0;
        m_count = 0;
        if (m_marker == 0) {
            for (;;) {
                int b = byte();
                while (b >= 0 && b != 0xFF)
                    b = byte();
                do
                    b = byte();
                while (b == 0xFF);
                if (b < 0)
                    throw Unreadable();
                if (b != 0) {
                    m_marker = b;
                    break;
                }
            }
        }
        if (m_marker != 0xD0 + n)
            throw Unreadable(); // libjpeg would have to resynchronise
        m_marker = 0;
    }

private:
    void consume(int n)
    {
        if (n > m_count)
            throw Unreadable(); // beyond a marker: the data ended early
        m_acc <<= n;
        m_count -= n;
    }
    int byte()
    {
        if (m_at == m_end) {
            const qint64 got = m_file->read(m_next, m_buffer.data(), kReadChunk);
            if (got <= 0)
                return -1;
            m_next += got;
            m_bytesRead += got;
            m_at = 0;
            m_end = got;
        }
        return m_buffer[size_t(m_at++)];
    }
    void fill()
    {
        while (m_count <= 56 && m_marker == 0) {
            int b = byte();
            if (b == 0xFF) {
                do
                    b = byte();
                while (b == 0xFF);
                if (b != 0) {
                    m_marker = b < 0 ? 0x100 : b;
                    return;
                }
                b = 0xFF;
            } else if (b < 0) {
                m_marker = 0x100;
                return;
            }
            m_acc |= quint64(b) << (56 - m_count);
            m_count += 8;
        }
    }

    const PictureFile* m_file;
    qint64 m_next;
    std::vector<uchar> m_buffer;
    qint64 m_at = 0, m_end = 0, m_bytesRead = 0;
    quint64 m_acc = 0;
    int m_count = 0;
    int m_marker = 0; // the marker that stopped the data, 0x100 for the file's end
};

// One component's blocks of the row of MCUs being made: its DC terms alone, or all 64 terms
// of each block where libjpeg's transform at an eighth reads more; and which AC terms are not
// zero, by zigzag place, of each block and of any in each block row, so that a run of blocks
// with nothing to refine costs next to nothing.
struct Plane {
    int stride = 1, across = 0, rows = 1;
    std::vector<qint16> terms;
    std::vector<quint64> nonzero, rowNonzero;

    void reset(int strideOf, int acrossOf, int rowsOf) // NOLINT(bugprone-easily-swappable-parameters)
    {
        stride = strideOf;
        across = acrossOf;
        rows = rowsOf;
        terms.assign(size_t(across) * size_t(rows) * size_t(stride), 0);
        nonzero.assign(size_t(across) * size_t(rows), 0);
        rowNonzero.assign(size_t(rows), 0);
    }
    void clear()
    {
        std::fill(terms.begin(), terms.end(), qint16(0));
        std::fill(nonzero.begin(), nonzero.end(), 0);
        std::fill(rowNonzero.begin(), rowNonzero.end(), 0);
    }
    size_t index(int row, int x) const { return size_t(row) * size_t(across) + size_t(x); }
    qint16* block(int row, int x) { return terms.data() + index(row, x) * size_t(stride); }
};

// The zigzag places from..to as bits.
quint64 band(int from, int to) { return (to == 63 ? ~quint64(0) : (quint64(1) << (to + 1)) - 1) & ~((quint64(1) << from) - 1); }

// A scan being decoded along with the rows.
struct ScanDecoder {
    const Scan* scan;
    ScanBits bits;
    std::array<int, 4> lastDc{};
    unsigned eobrun = 0, restartsToGo = 0;
    int nextRestart = 0;

    ScanDecoder(const Scan& s, const PictureFile& file) : scan(&s), bits(file, s.data), restartsToGo(s.restartInterval) {}

    // Before each MCU, as libjpeg's process_restart.
    void beforeMcu()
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

    // Of the next blocks of an AC scan, up to count in one row, how many an end-of-band run
    // passes over with nothing to read: in a first scan any, in a refinement scan those with
    // no term in the band yet (nonzero, by block; inRow, of all the row's blocks).
    int skippable(int count, const quint64* nonzero, quint64 inRow)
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

    void block(int place, Plane& p, int row, int x)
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
            if (s.ah == 0)
                acFirst(b, nonzero);
            else
                acRefine(b, nonzero);
            p.rowNonzero[size_t(row)] |= nonzero;
        }
    }

    void acFirst(qint16* b, quint64& nonzero)
    {
        const Scan& s = *scan;
        if (eobrun > 0) {
            --eobrun;
            return;
        }
        const Huffman& t = *s.ac[0];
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

    // A refinement's correction bit for a term that is not zero, and stays so.
    void correct(qint16& c, int p1)
    {
        if (bits.bits(1) && (c & p1) == 0)
            c = wrap16(qint64(c) + (c >= 0 ? p1 : -p1));
    }

    void acRefine(qint16* b, quint64& nonzero)
    {
        const Scan& s = *scan;
        const int p1 = 1 << s.al;
        int k = s.ss;
        if (eobrun == 0) {
            const Huffman& t = *s.ac[0];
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
                    qint16& c = b[kNatural[size_t(k)]];
                    if (c != 0) {
                        correct(c, p1);
                    } else if (--r < 0) {
                        break;
                    }
                    ++k;
                } while (k <= s.se);
                if (value) {
                    if (k > s.se)
                        throw Unreadable(); // libjpeg writes past the band
                    b[kNatural[size_t(k)]] = qint16(value);
                    nonzero |= quint64(1) << k;
                }
            }
        }
        if (eobrun > 0) {
            if (k <= s.se) {
                for (quint64 left = nonzero & band(k, s.se); left; left &= left - 1)
                    correct(b[kNatural[size_t(__builtin_ctzll(left))]], p1);
            }
            --eobrun;
        }
    }
};

// The baseline scan handed to libjpeg: Huffman tables of our own that code every value a
// 16-bit term can take but -32768, and the bits of each row of MCUs.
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

// Bits into bytes, FF followed by 00; the bits short of a byte wait for the next row.
class BitWriter {
public:
    std::vector<quint8>& bytes() { return m_out; }
    void put(quint32 bits, int length)
    {
        m_acc = (m_acc << length) | (bits & ((quint32(1) << length) - 1));
        m_count += length;
        while (m_count >= 8) {
            m_count -= 8;
            const quint8 b = quint8(m_acc >> m_count);
            m_out.push_back(b);
            if (b == 0xFF)
                m_out.push_back(0);
        }
    }
    void flush()
    {
        if (m_count > 0)
            put(0x7F, 8 - m_count); // padded with ones
    }

private:
    std::vector<quint8> m_out;
    quint64 m_acc = 0;
    int m_count = 0;
};

int sizeOf(int v)
{
    int size = 0;
    for (unsigned a = unsigned(v < 0 ? -v : v); a; a >>= 1)
        ++size;
    return size;
}

void putValue(BitWriter& w, int v, int size)
{
    if (size)
        w.put(quint32(v < 0 ? v - 1 : v), size);
}

} // namespace

struct EighthScaleSource::State {
    // The part of libjpeg's source that the callbacks find this by.
    struct Hook {
        jpeg_source_mgr pub;
        State* state;
    };

    const PictureFile& file;
    WorkMeter& meter;
    Layout layout;
    Hook hook{};
    std::vector<quint8> header;
    BitWriter out;
    bool headerGiven = false, started = false, failed = false, noMemory = false;
    int nextRow = 0;
    std::vector<ScanDecoder> decoders;
    std::vector<Plane> planes;
    std::array<int, 4> lastDcOut{};

    State(const PictureFile& f, WorkMeter& m) : file(f), meter(m) {}

    // --- Reading the markers ---

    Result<Opened> walk(QSize atLeast);
    void makeHeader();

    // --- Making the rows ---

    void start(j_decompress_ptr info);
    void makeRow(int row);
    void encodeBlock(BitWriter& w, int c, const qint16* b, bool real);
    void give(const quint8* bytes, size_t count)
    {
        hook.pub.next_input_byte = bytes;
        hook.pub.bytes_in_buffer = count;
    }
    void giveNext(j_decompress_ptr info);
    static boolean fill(j_decompress_ptr info);
    static void skip(j_decompress_ptr info, long count);
};

namespace {

// Markers and their segments, read front to back; the entropy-coded data of the scans skipped
// by searching for the next marker.
class MarkerReader {
public:
    MarkerReader(const PictureFile& file, WorkMeter& meter) : m_stream(std::make_unique<FileStream>(file)), m_meter(meter) {}

    int byte()
    {
        const int b = m_stream->getByte();
        if (b < 0)
            throw Unreadable();
        return b;
    }
    int word()
    {
        const int high = byte();
        return high << 8 | byte();
    }
    void skip(qint64 n) { m_stream->seek(m_stream->position() + n); }
    qint64 position() const { return m_stream->position(); }

    // The next marker's code; fill bytes go. Anything else between segments is refused, where
    // libjpeg would warn and skip it.
    int marker()
    {
        if (byte() != 0xFF)
            throw Unreadable();
        int b = byte();
        while (b == 0xFF)
            b = byte();
        if (b == 0)
            throw Unreadable();
        return b;
    }

    // Past a scan's data, to the first marker that is not a restart marker; the restart markers
    // met, which must come in their order (libjpeg resynchronises on one out of order).
    int skipData()
    {
        bool afterFF = false;
        int restarts = 0;
        for (;;) {
            const qint64 base = m_stream->position();
            const auto [bytes, count] = m_stream->nextChunk();
            if (count <= 0)
                throw Unreadable(); // the file ends inside a scan
            if (!m_meter.spend(count / kFileBytesPerUnit + 1))
                throw Stopped();
            qint64 i = 0;
            while (i < count) {
                if (!afterFF) {
                    const void* ff = std::memchr(bytes + i, 0xFF, size_t(count - i));
                    if (!ff)
                        break;
                    i = static_cast<const uchar*>(ff) - bytes + 1;
                    afterFF = true;
                    continue;
                }
                const uchar b = bytes[i];
                if (b >= 0xD0 && b <= 0xD7 && b != 0xD0 + (restarts++ & 7))
                    throw Unreadable();
                if (b == 0 || (b >= 0xD0 && b <= 0xD7)) {
                    afterFF = false;
                } else if (b != 0xFF) {
                    m_stream->seek(base + i - 1); // the FF before the marker's code
                    return restarts;
                }
                ++i;
            }
        }
    }

private:
    std::unique_ptr<FileStream> m_stream;
    WorkMeter& m_meter;
};

} // namespace

namespace {

// The file's markers front to back into a Layout: the frame, the tables as each scan finds
// them, and each scan's place. Each reading step is false for a file to decode as ever.
class LayoutReader {
public:
    LayoutReader(const PictureFile& file, WorkMeter& meter, Layout& layout) : m_in(file, meter), m_meter(meter), m_f(layout) {}

    Result<EighthScaleSource::Opened> read(QSize atLeast)
    {
        using Opened = EighthScaleSource::Opened;
        if (m_in.byte() != 0xFF || m_in.byte() != 0xD8)
            return Opened::Whole;
        for (int m = m_in.marker(); m != 0xD9; m = m_in.marker()) { // to the end of the picture
            if (m_f.scans.size() >= size_t(kMaxScans) && m == 0xDA)
                return Failure{QStringLiteral("more scans than any encoder writes")};
            if (!segment(m, atLeast))
                return Opened::Whole;
            if (m_meter.cancelled())
                throw Stopped();
        }
        if (!m_frame || m_f.scans.empty() || smoothed())
            return Opened::Whole;
        return Opened::Serves;
    }

private:
    // Whether libjpeg would guess the first AC terms that are not known to their last bit (and,
    // with no AC terms at all, the DC terms too) from the neighbouring blocks' DC terms: it does
    // unless some component has no DC terms or no table yet, or a zero where the guess divides.
    bool smoothed() const
    {
        bool inexact = false;
        for (const Component& c : m_f.components) {
            if (!c.latched || c.coefBits[0] < 0)
                return false;
            for (int at : {0, 1, 8, 16, 9, 2})
                if (c.quant[size_t(at)] == 0)
                    return false;
            inexact |= std::any_of(c.coefBits.begin() + 1, c.coefBits.begin() + 10, [](int b) { return b != 0; });
        }
        return inexact;
    }

    bool segment(int m, QSize atLeast)
    {
        switch (m) {
        case 0xC2: return frame(atLeast);
        case 0xC4: return huffmanTables();
        case 0xDB: return quantTables();
        case 0xDD:
            if (m_in.word() != 4)
                return false;
            m_restartInterval = unsigned(m_in.word());
            return true;
        case 0xDA: return scan();
        case 0xE0:
        case 0xEE: return colorMarker(m);
        default: break;
        }
        // Other application segments and comments are passed over; other frames, arithmetic
        // coding and the markers that libjpeg refuses or treats apart go the whole way.
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
            const int length = m_in.word();
            if (length < 2)
                return false;
            m_in.skip(length - 2);
            return true;
        }
        return false;
    }

    bool frame(QSize atLeast)
    {
        if (m_frame)
            return false;
        m_frame = true;
        const int length = m_in.word();
        const int precision = m_in.byte();
        m_f.height = m_in.word();
        m_f.width = m_in.word();
        const int n = m_in.byte();
        if (precision != 8 || m_f.height == 0 || m_f.width == 0 || (n != 1 && n != 3 && n != 4) || length != 8 + 3 * n)
            return false;
        m_f.components.resize(size_t(n));
        int blocks = 0;
        for (Component& c : m_f.components) {
            c.id = m_in.byte();
            const int hv = m_in.byte();
            c.h = hv >> 4;
            c.v = hv & 15;
            c.quantSlot = m_in.byte();
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quantSlot > 3)
                return false;
            blocks += c.h * c.v;
            m_f.maxH = std::max(m_f.maxH, c.h);
            m_f.maxV = std::max(m_f.maxV, c.v);
        }
        for (size_t i = 0; i < m_f.components.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (m_f.components[i].id == m_f.components[j].id)
                    return false; // libjpeg makes up ids of its own
        if (n > 1 && blocks > kBlocksInMcu)
            return false; // no single scan holds them
        // An eighth that covers atLeast is what the decoder takes when it does.
        if (!atLeast.isValid() || (m_f.width + 7) / 8 < atLeast.width() || (m_f.height + 7) / 8 < atLeast.height())
            return false;
        for (Component& c : m_f.components) {
            c.widthInBlocks = int((qint64(m_f.width) * c.h + 8 * qint64(m_f.maxH) - 1) / (8 * qint64(m_f.maxH)));
            c.heightInBlocks = int((qint64(m_f.height) * c.v + 8 * qint64(m_f.maxV) - 1) / (8 * qint64(m_f.maxV)));
        }
        m_f.mcusPerRow = (m_f.width + 8 * m_f.maxH - 1) / (8 * m_f.maxH);
        m_f.mcuRows = (m_f.height + 8 * m_f.maxV - 1) / (8 * m_f.maxV);
        return true;
    }

    bool huffmanTables()
    {
        int left = m_in.word() - 2;
        while (left > 0) {
            const int index = m_in.byte();
            auto table = std::make_shared<Huffman>();
            int count = 0;
            for (int l = 1; l <= 16; ++l) {
                table->bits[size_t(l)] = quint8(m_in.byte());
                count += table->bits[size_t(l)];
            }
            left -= 17;
            if ((index & 0xEF) > 3 || count > 256 || count > left)
                return false;
            for (int i = 0; i < count; ++i)
                table->values[size_t(i)] = quint8(m_in.byte());
            left -= count;
            table->derive();
            (index & 0x10 ? m_acTables : m_dcTables)[size_t(index & 3)] = std::move(table);
        }
        return left == 0;
    }

    bool quantTables()
    {
        int left = m_in.word() - 2;
        while (left > 0) {
            const int index = m_in.byte();
            const int precision = index >> 4, slot = index & 15;
            left -= 1 + 64 * (precision + 1);
            if (precision > 1 || slot > 3 || left < 0)
                return false;
            for (int i = 0; i < 64; ++i)
                m_quant[size_t(slot)][kNatural[size_t(i)]] = quint16(precision ? m_in.word() : m_in.byte());
            m_quantDefined[size_t(slot)] = true;
        }
        return left == 0;
    }

    // libjpeg reads the color space from these: a JFIF segment, an Adobe one and its transform.
    bool colorMarker(int m)
    {
        const int length = m_in.word();
        if (length < 2)
            return false;
        std::array<int, 12> head{};
        const int read = std::min(length - 2, 12);
        for (int i = 0; i < read; ++i)
            head[size_t(i)] = m_in.byte();
        static constexpr char kJfif[] = {'J', 'F', 'I', 'F', '\0'}, kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
        const auto named = [&](const char(&name)[5]) { return std::equal(name, name + 5, head.begin()); };
        if (m == 0xE0 && length - 2 >= 14 && named(kJfif))
            m_f.sawJfif = true;
        if (m == 0xEE && length - 2 >= 12 && named(kAdobe)) {
            m_f.sawAdobe = true;
            m_f.adobeTransform = head[11];
        }
        m_in.skip(length - 2 - read);
        return true;
    }

    bool scan()
    {
        if (!m_frame)
            return false;
        const int length = m_in.word();
        const int n = m_in.byte();
        if (n < 1 || n > 4 || length != 6 + 2 * n)
            return false;
        Scan s;
        s.restartInterval = m_restartInterval;
        std::array<int, 4> tables{};
        int blocks = 0;
        for (int i = 0; i < n; ++i) {
            const int id = m_in.byte();
            tables[size_t(i)] = m_in.byte();
            const auto c = std::find_if(m_f.components.begin(), m_f.components.end(), [&](const Component& k) { return k.id == id; });
            if (c == m_f.components.end())
                return false;
            const int index = int(c - m_f.components.begin());
            if (std::find(s.components.begin(), s.components.end(), index) != s.components.end())
                return false;
            s.components.push_back(index);
            blocks += c->h * c->v;
        }
        s.ss = m_in.byte();
        s.se = m_in.byte();
        const int a = m_in.byte();
        s.ah = a >> 4;
        s.al = a & 15;
        // What libjpeg refuses as a bad progression, or an MCU too large.
        const bool bad = s.ss == 0 ? s.se != 0 : (s.se < s.ss || s.se > 63 || n != 1);
        if (bad || (s.ah != 0 && s.al != s.ah - 1) || s.al > 13 || (n > 1 && blocks > kBlocksInMcu))
            return false;
        for (int i = 0; i < n; ++i) {
            Component& c = m_f.components[size_t(s.components[size_t(i)])];
            // The tables libjpeg takes up at the scan's start, and fails on when missing or bad.
            const int dc = tables[size_t(i)] >> 4, ac = tables[size_t(i)] & 15;
            if (s.isDc() && s.ah == 0) {
                if (dc > 3 || !m_dcTables[size_t(dc)] || !m_dcTables[size_t(dc)]->validDc)
                    return false;
                s.dc[size_t(i)] = m_dcTables[size_t(dc)];
            } else if (!s.isDc()) {
                if (ac > 3 || !m_acTables[size_t(ac)] || !m_acTables[size_t(ac)]->validAc)
                    return false;
                s.ac[size_t(i)] = m_acTables[size_t(ac)];
            }
            // A component's quantization table is the one in its slot at its first scan.
            if (!c.latched) {
                if (!m_quantDefined[size_t(c.quantSlot)])
                    return false;
                c.quant = m_quant[size_t(c.quantSlot)];
                c.latched = true;
            }
            for (int k = s.ss; k <= s.se; ++k)
                c.coefBits[size_t(k)] = s.al;
        }
        s.data = m_in.position();
        // As many restart markers as the scan's MCUs call for, one more after the last MCU at most.
        const Component& first = m_f.components[size_t(s.components[0])];
        const qint64 mcus = n > 1 ? qint64(m_f.mcusPerRow) * m_f.mcuRows : qint64(first.widthInBlocks) * first.heightInBlocks;
        const qint64 restarts = m_in.skipData(), due = m_restartInterval ? (mcus - 1) / m_restartInterval : 0;
        if (restarts != due && restarts != due + (m_restartInterval ? 1 : 0))
            return false;
        m_f.scans.push_back(std::move(s));
        return true;
    }

    MarkerReader m_in;
    WorkMeter& m_meter;
    Layout& m_f;
    bool m_frame = false;
    std::array<std::shared_ptr<const Huffman>, 4> m_dcTables, m_acTables;
    std::array<std::array<quint16, 64>, 4> m_quant{};
    std::array<bool, 4> m_quantDefined{};
    unsigned m_restartInterval = 0;
};

} // namespace

Result<EighthScaleSource::Opened> EighthScaleSource::State::walk(QSize atLeast) { return LayoutReader(file, meter, layout).read(atLeast); }

void EighthScaleSource::State::makeHeader()
{
    const Layout& f = layout;
    auto put = [&](std::initializer_list<int> bytes) {
        for (int b : bytes)
            header.push_back(quint8(b));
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

void EighthScaleSource::State::start(j_decompress_ptr info)
{
    started = true;
    const Layout& f = layout;
#if JPEG_LIB_VERSION >= 70
    if (info->min_DCT_h_scaled_size != 1 || info->min_DCT_v_scaled_size != 1 || int(info->num_components) != int(f.components.size()))
        throw Unreadable();
#else
    if (info->min_DCT_scaled_size != 1 || int(info->num_components) != int(f.components.size()))
        throw Unreadable();
#endif
    // A component that libjpeg scales by a transform larger than one sample a block reads its AC terms.
    std::vector<bool> allTerms(f.components.size());
    for (size_t c = 0; c < f.components.size(); ++c) {
#if JPEG_LIB_VERSION >= 70
        allTerms[c] = info->comp_info[c].DCT_h_scaled_size > 1 || info->comp_info[c].DCT_v_scaled_size > 1;
#else
        allTerms[c] = info->comp_info[c].DCT_scaled_size > 1;
#endif
        const Component& k = f.components[c];
        planes.emplace_back().reset(allTerms[c] ? 64 : 1, f.components.size() == 1 ? k.widthInBlocks : f.mcusPerRow * k.h, k.v);
    }
    for (const Scan& s : f.scans) {
        if (s.isDc() || allTerms[size_t(s.components[0])])
            decoders.emplace_back(s, file);
    }
}

void EighthScaleSource::State::encodeBlock(BitWriter& w, int c, const qint16* b, bool real)
{
    const BaselineTables& t = baselineTables();
    const int dc = real ? b[0] : lastDcOut[size_t(c)];
    const int diff = dc - lastDcOut[size_t(c)];
    if (diff > 32767 || diff < -32767)
        throw Unreadable();
    lastDcOut[size_t(c)] = dc;
    const int size = sizeOf(diff);
    w.put(t.dcCode[size_t(size)].first, t.dcCode[size_t(size)].second);
    putValue(w, diff, size);
    int run = 0;
    if (real && planes[size_t(c)].stride == 64) {
        for (int k = 1; k < 64; ++k) {
            const int v = b[kNatural[size_t(k)]];
            if (v == 0) {
                ++run;
                continue;
            }
            if (v == -32768)
                throw Unreadable();
            for (; run > 15; run -= 16)
                w.put(t.acCode[0xF0].first, t.acCode[0xF0].second);
            const int vs = sizeOf(v);
            const auto& code = t.acCode[size_t(run << 4 | vs)];
            w.put(code.first, code.second);
            putValue(w, v, vs);
            run = 0;
        }
        if (run == 0)
            return;
    }
    w.put(t.acCode[0].first, t.acCode[0].second);
}

void EighthScaleSource::State::makeRow(int row)
{
    if (meter.cancelled())
        throw Stopped();
    const Layout& f = layout;
    const bool lone = f.components.size() == 1;
    for (Plane& p : planes)
        p.clear();
    // Every scan that is read, in the file's order, over this row's blocks: a unit of work for
    // each block decoded, for each run passed over, and for every kFileBytesPerUnit bytes read.
    qint64 units = 0;
    for (ScanDecoder& scan : decoders) {
        const Scan& s = *scan.scan;
        if (s.components.size() == 1) {
            const int c = s.components[0];
            const Component& k = f.components[size_t(c)];
            Plane& p = planes[size_t(c)];
            for (int r = 0; r < k.v; ++r) { // the component's block rows in this row of MCUs
                if (row * k.v + r >= k.heightInBlocks)
                    break;
                for (int x = 0; x < k.widthInBlocks;) {
                    ++units;
                    if (const int n = scan.skippable(k.widthInBlocks - x, p.nonzero.data() + p.index(r, x), p.rowNonzero[size_t(r)])) {
                        x += n;
                        continue;
                    }
                    scan.beforeMcu();
                    scan.block(0, p, r, x++);
                }
            }
        } else {
            for (int x = 0; x < f.mcusPerRow; ++x) {
                scan.beforeMcu();
                for (size_t i = 0; i < s.components.size(); ++i) {
                    const int c = s.components[i];
                    const Component& k = f.components[size_t(c)];
                    Plane& p = planes[size_t(c)];
                    for (int v = 0; v < k.v; ++v)
                        for (int h = 0; h < k.h; ++h)
                            scan.block(int(i), p, v, x * k.h + h);
                    units += qint64(k.v) * k.h;
                }
            }
        }
        units += scan.bits.takeBytesRead() / kFileBytesPerUnit;
    }
    if (!meter.spend(units))
        throw Stopped();
    BitWriter& w = out;
    w.bytes().clear();
    if (lone) {
        const Component& k = f.components[0];
        for (int r = 0; r < k.v && row * k.v + r < k.heightInBlocks; ++r)
            for (int x = 0; x < k.widthInBlocks; ++x)
                encodeBlock(w, 0, planes[0].block(r, x), true);
    } else {
        for (int x = 0; x < f.mcusPerRow; ++x) {
            for (size_t c = 0; c < f.components.size(); ++c) {
                const Component& k = f.components[c];
                for (int v = 0; v < k.v; ++v) {
                    for (int h = 0; h < k.h; ++h) {
                        const int bx = x * k.h + h, by = row * k.v + v;
                        encodeBlock(w, int(c), planes[c].block(v, bx), bx < k.widthInBlocks && by < k.heightInBlocks);
                    }
                }
            }
        }
    }
    if (row + 1 == f.mcuRows) {
        w.flush();
        w.bytes().push_back(0xFF);
        w.bytes().push_back(0xD9);
    }
}

void EighthScaleSource::State::giveNext(j_decompress_ptr info)
{
    static const quint8 kEnd[2] = {0xFF, 0xD9};
    if (!headerGiven) {
        headerGiven = true;
        give(header.data(), header.size());
        return;
    }
    if (failed || nextRow >= layout.mcuRows) {
        give(kEnd, sizeof kEnd);
        return;
    }
    try {
        if (!started)
            start(info);
        makeRow(nextRow++);
        give(out.bytes().data(), out.bytes().size());
    } catch (const Unreadable&) {
        failed = true;
    } catch (const Stopped&) {
        failed = true;
    } catch (const std::bad_alloc&) {
        noMemory = failed = true;
    }
    // libjpeg meets the end marker where data should be, and stops.
    if (failed)
        give(kEnd, sizeof kEnd);
}

namespace {

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

} // namespace

boolean EighthScaleSource::State::fill(j_decompress_ptr info)
{
    reinterpret_cast<Hook*>(info->src)->state->giveNext(info);
    return TRUE;
}

void EighthScaleSource::State::skip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* src = info->src;
    while (count > 0) {
        if (src->bytes_in_buffer == 0)
            fill(info);
        const long take = std::min<long>(count, long(src->bytes_in_buffer));
        src->next_input_byte += take;
        src->bytes_in_buffer -= size_t(take);
        count -= take;
    }
}

EighthScaleSource::EighthScaleSource(const PictureFile& file, WorkMeter& meter) : d(std::make_unique<State>(file, meter))
{
    d->hook.state = d.get();
    d->hook.pub.init_source = initSource;
    d->hook.pub.term_source = termSource;
    d->hook.pub.fill_input_buffer = State::fill;
    d->hook.pub.skip_input_data = State::skip;
    d->hook.pub.resync_to_restart = jpeg_resync_to_restart;
}

EighthScaleSource::~EighthScaleSource() = default;

Result<EighthScaleSource::Opened> EighthScaleSource::open(QSize atLeast)
{
    try {
        Result<Opened> opened = d->walk(atLeast);
        if (opened && *opened == Opened::Serves)
            d->makeHeader();
        return opened;
    } catch (const Unreadable&) {
        return Opened::Whole;
    } catch (const Stopped&) {
        return Failure::of(d->meter);
    } catch (const std::bad_alloc&) {
        return Failure::noMemory();
    }
}

jpeg_source_mgr* EighthScaleSource::source() { return &d->hook.pub; }

qint64 EighthScaleSource::workingBytes() const
{
    // At most every component with all its terms, a reading buffer a scan, and a row of MCUs
    // of baseline data (a term, its code and its size in under four bytes).
    qint64 bytes = 0, terms = 0;
    for (const Component& c : d->layout.components)
        terms += qint64(d->layout.mcusPerRow + 1) * c.h * c.v * 64;
    bytes += terms * 2 + terms * 4;
    return bytes + qint64(d->layout.scans.size()) * (kReadChunk + qint64(sizeof(ScanDecoder)));
}

bool EighthScaleSource::failed() const { return d->failed; }
bool EighthScaleSource::outOfMemory() const { return d->noMemory; }

} // namespace fr::jpeg
