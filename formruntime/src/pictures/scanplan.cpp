#include "pictures/scanplan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "pictures/filestream.h"

namespace fr::jpeg {
namespace {

// The file's bytes from an offset on, for walking over entropy-coded data to the next marker.
class Cursor {
public:
    Cursor(const PictureFile& file, qint64 from, WorkMeter& meter) : m_from(from), m_stream(file, from), m_meter(meter) {}
    int next()
    {
        if (m_at == m_end && !refill())
            return -1;
        return *m_at++;
    }
    // To the next 0xFF, which is left to be read; false at the end or when the meter says stop.
    bool toMarkerByte()
    {
        for (;;) {
            if (m_at == m_end && !refill())
                return false;
            if (const void* ff = std::memchr(m_at, 0xFF, size_t(m_end - m_at))) {
                m_at = static_cast<const uchar*>(ff);
                return true;
            }
            m_at = m_end;
        }
    }
    void skip(qint64 n)
    {
        if (n <= m_end - m_at) {
            m_at += n;
            return;
        }
        m_stream.seek(m_stream.position() + n - (m_end - m_at));
        m_at = m_end = nullptr;
    }
    bool stopped() const { return m_stopped; }
    qint64 taken() const { return m_stream.position() - (m_end - m_at) - m_from; }

private:
    bool refill()
    {
        if (m_stopped)
            return false;
        const auto [bytes, count] = m_stream.nextChunk();
        if (count <= 0)
            return false;
        if (!m_meter.spend(count / kFileBytesPerUnit + 1)) {
            m_stopped = true;
            return false;
        }
        m_at = bytes;
        m_end = bytes + count;
        return true;
    }

    qint64 m_from;
    FileStream m_stream;
    WorkMeter& m_meter;
    const uchar* m_at = nullptr;
    const uchar* m_end = nullptr;
    bool m_stopped = false;
};

// The terms each scan sends, judged as libjpeg judges a progression, from the first scan on:
// a term sent again, to a bit that is not the next one, or refined before it was sent, is a
// scan that should not be there, and a file made of such scans costs a whole pass over the
// picture for each. In a sequential picture each component has one scan. Terms sent without
// the DC term before them libjpeg takes as they are.
class Progression {
public:
    // The terms a scan sends, as its header gives them: Ss, Se, Ah and Al.
    struct Terms {
        int from = 0, to = 0, bitBefore = 0, bit = 0;
    };

    explicit Progression(const jpeg_decompress_struct& info) : m_progressive(info.progressive_mode)
    {
        for (auto& bits : m_bits)
            std::fill(std::begin(bits), std::end(bits), -1);
        take(info.cur_comp_info, info.comps_in_scan, {info.Ss, info.Se, info.Ah, info.Al});
    }
    // False for a scan that sends again what was sent.
    bool take(const jpeg_component_info* const* comps, int count, Terms terms)
    {
        bool fine = true;
        for (int i = 0; i < count; ++i) {
            const int c = comps[i]->component_index;
            if (!m_progressive) {
                fine = fine && !m_sent[c];
                m_sent[c] = true;
                continue;
            }
            for (int k = std::max(terms.from, 0); k <= std::min(terms.to, DCTSIZE2 - 1); ++k) {
                const int expected = std::max(m_bits[c][k], 0);
                fine = fine && terms.bitBefore == expected;
                m_bits[c][k] = terms.bit;
            }
        }
        return fine;
    }

private:
    bool m_progressive;
    int m_bits[MAX_COMPONENTS][DCTSIZE2] = {};
    bool m_sent[MAX_COMPONENTS] = {};
};

} // namespace

// The blocks a scan of these components passes: those of its one component, or of the MCUs of
// an interleaved scan, which pad each component to whole MCUs.
qint64 scanBlocks(const jpeg_decompress_struct& info, const jpeg_component_info* const* comps, int count)
{
    if (count == 1)
        return qint64(comps[0]->width_in_blocks) * comps[0]->height_in_blocks;
    const qint64 across = (qint64(info.image_width) + 8 * qint64(info.max_h_samp_factor) - 1) / (8 * qint64(info.max_h_samp_factor));
    const qint64 down = (qint64(info.image_height) + 8 * qint64(info.max_v_samp_factor) - 1) / (8 * qint64(info.max_v_samp_factor));
    qint64 perMcu = 0;
    for (int i = 0; i < count; ++i)
        perMcu += qint64(comps[i]->h_samp_factor) * comps[i]->v_samp_factor;
    return across * down * perMcu;
}

qint64 scanBlocks(const jpeg_decompress_struct& info) { return scanBlocks(info, info.cur_comp_info, info.comps_in_scan); }

// The scans after the first, by walking the rest of the file once before anything is decoded:
// each scan's entropy-coded data is passed to its next marker, other segments by their length.
// Reading counts on the meter. A file that ends or breaks off early ends the plan there; the
// decode then finds the damage.
ScanPlan planScans(const PictureFile& file, qint64 from, const jpeg_decompress_struct& info, WorkMeter& meter)
{
    Cursor in(file, from, meter);
    ScanPlan plan;
    Progression progression(info);
    // Scan data and stray bytes between segments alike are passed to the next 0xFF.
    while (in.toMarkerByte()) {
        in.next();
        int marker = in.next();
        while (marker == 0xFF)
            marker = in.next();
        if (marker < 0 || marker == 0xD9)
            break;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // a stuffed byte or a restart marker, inside the scan
        const int high = in.next(), low = in.next();
        const int length = high < 0 || low < 0 ? -1 : (high << 8) | low;
        if (length < 2)
            break;
        if (marker != 0xDA) {
            in.skip(length - 2);
            continue;
        }
        const int count = in.next();
        const jpeg_component_info* comps[MAX_COMPS_IN_SCAN] = {};
        int found = 0;
        for (int i = 0; i < count; ++i) {
            const int id = in.next();
            in.next(); // its tables
            for (int c = 0; c < info.num_components && found < MAX_COMPS_IN_SCAN; ++c)
                if (info.comp_info[c].component_id == id)
                    comps[found++] = &info.comp_info[c];
        }
        if (count < 0 || length - 6 - 2 * count < 0)
            break;
        const int ss = in.next(), se = in.next(), approximation = in.next();
        if (approximation < 0)
            break;
        in.skip(length - 6 - 2 * count);
        if (found > 0)
            plan.blocks += scanBlocks(info, comps, found);
        if (found > 0 && !progression.take(comps, found, {ss, se, approximation >> 4, approximation & 15})) {
            plan.repeated = true;
            break;
        }
        // One scan past the most is enough to refuse the file.
        if (++plan.scans >= kMaxScans)
            break;
    }
    plan.stopped = in.stopped();
    plan.bytes = in.taken();
    return plan;
}

} // namespace fr::jpeg
