#include "pictures/eighthscalesource.h"

#include <algorithm>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "pictures/baselinescan.h"
#include "pictures/progressivefile.h"
#include "pictures/readingstops.h"
#include "pictures/rowplane.h"
#include "pictures/scandecoder.h"

// The source itself: it reads the file's markers (progressivefile.h), and as libjpeg asks for
// its data, decodes the scans a row of MCUs at a time (scandecoder.h) into the baseline scan it
// hands on (baselinescan.h). Throughout, the scans are decoded as libjpeg decodes them
// (jdphuff.c), down to the 16-bit wrap of a coefficient, so that the terms handed on are the
// ones libjpeg would hold. Whatever libjpeg would warn of or fail on, or treat in a way of its
// own, sends the file back to it.

namespace fr::jpeg {

struct EighthScaleSource::State {
    // The part of libjpeg's source that the callbacks find this by.
    struct Hook {
        jpeg_source_mgr pub;
        State* state;
    };

    const PictureFile& file;
    WorkMeter& meter;
    eighth::ProgressiveFile progressive;
    Hook hook{};
    eighth::BaselineScan baseline;
    bool headerGiven = false, started = false, failed = false, noMemory = false;
    int nextRow = 0;
    std::vector<eighth::ScanDecoder> decoders;
    std::vector<eighth::RowPlane> planes;

    State(const PictureFile& f, WorkMeter& m) : file(f), meter(m) {}

    // --- Making the rows ---

    void start(j_decompress_ptr info);
    void makeRow(int row);
    void give(const quint8* bytes, size_t count)
    {
        hook.pub.next_input_byte = bytes;
        hook.pub.bytes_in_buffer = count;
    }
    void giveNext(j_decompress_ptr info);
    static boolean fill(j_decompress_ptr info);
    static void skip(j_decompress_ptr info, long count);
};

void EighthScaleSource::State::start(j_decompress_ptr info)
{
    started = true;
    const eighth::ProgressiveFile& f = progressive;
#if JPEG_LIB_VERSION >= 70
    if (info->min_DCT_h_scaled_size != 1 || info->min_DCT_v_scaled_size != 1 || int(info->num_components) != int(f.components.size()))
        throw eighth::Unreadable();
#else
    if (info->min_DCT_scaled_size != 1 || int(info->num_components) != int(f.components.size()))
        throw eighth::Unreadable();
#endif
    // A component that libjpeg scales by a transform larger than one sample a block reads its AC terms.
    std::vector<bool> allTerms(f.components.size());
    for (size_t c = 0; c < f.components.size(); ++c) {
#if JPEG_LIB_VERSION >= 70
        allTerms[c] = info->comp_info[c].DCT_h_scaled_size > 1 || info->comp_info[c].DCT_v_scaled_size > 1;
#else
        allTerms[c] = info->comp_info[c].DCT_scaled_size > 1;
#endif
        const eighth::Component& k = f.components[c];
        planes.emplace_back().reset(allTerms[c] ? 64 : 1, f.components.size() == 1 ? k.widthInBlocks : f.mcusPerRow * k.h, k.v);
    }
    // Every scan is decoded, those whose terms an eighth does not use too, so that a file that
    // libjpeg finds damaged anywhere goes its way.
    for (const eighth::Scan& s : f.scans)
        decoders.emplace_back(s, file);
}

void EighthScaleSource::State::makeRow(int row)
{
    if (meter.cancelled())
        throw eighth::Stopped();
    const eighth::ProgressiveFile& f = progressive;
    const bool lone = f.components.size() == 1;
    for (eighth::RowPlane& p : planes)
        p.clear();
    // Every scan that is read, in the file's order, over this row's blocks: a unit of work for
    // each block decoded, for each run passed over, and for every kFileBytesPerUnit bytes read.
    qint64 units = 0;
    for (eighth::ScanDecoder& scan : decoders) {
        const eighth::Scan& s = *scan.scan;
        if (s.components.size() == 1) {
            const int c = s.components[0];
            const eighth::Component& k = f.components[size_t(c)];
            eighth::RowPlane& p = planes[size_t(c)];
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
                    const eighth::Component& k = f.components[size_t(c)];
                    eighth::RowPlane& p = planes[size_t(c)];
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
        throw eighth::Stopped();
    baseline.clear();
    if (lone) {
        const eighth::Component& k = f.components[0];
        for (int r = 0; r < k.v && row * k.v + r < k.heightInBlocks; ++r)
            for (int x = 0; x < k.widthInBlocks; ++x)
                baseline.encodeBlock(0, planes[0].block(r, x), true, planes[0].stride == 64);
    } else {
        for (int x = 0; x < f.mcusPerRow; ++x) {
            for (size_t c = 0; c < f.components.size(); ++c) {
                const eighth::Component& k = f.components[c];
                for (int v = 0; v < k.v; ++v) {
                    for (int h = 0; h < k.h; ++h) {
                        const int bx = x * k.h + h, by = row * k.v + v;
                        baseline.encodeBlock(
                            int(c), planes[c].block(v, bx), bx < k.widthInBlocks && by < k.heightInBlocks, planes[c].stride == 64);
                    }
                }
            }
        }
    }
    if (row + 1 == f.mcuRows)
        baseline.finish();
}

void EighthScaleSource::State::giveNext(j_decompress_ptr info)
{
    static const quint8 kEnd[2] = {0xFF, 0xD9};
    if (!headerGiven) {
        headerGiven = true;
        give(baseline.header().data(), baseline.header().size());
        return;
    }
    if (failed || nextRow >= progressive.mcuRows) {
        give(kEnd, sizeof kEnd);
        return;
    }
    try {
        if (!started)
            start(info);
        // libjpeg takes at least a byte from each call; the rows of a narrow picture may code
        // to less than a byte each, whose bits wait for the next.
        do
            makeRow(nextRow++);
        while (baseline.bytes().empty() && nextRow < progressive.mcuRows);
        give(baseline.bytes().data(), baseline.bytes().size());
    } catch (const eighth::Unreadable&) {
        failed = true;
    } catch (const eighth::Stopped&) {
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
        Result<Opened> opened = d->progressive.read(d->file, d->meter, atLeast);
        if (opened && *opened == Opened::Serves)
            d->baseline.makeHeader(d->progressive);
        return opened;
    } catch (const eighth::Unreadable&) {
        return Opened::Whole;
    } catch (const eighth::Stopped&) {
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
    for (const eighth::Component& c : d->progressive.components)
        terms += qint64(d->progressive.mcusPerRow + 1) * c.h * c.v * 64;
    bytes += terms * 2 + terms * 4;
    return bytes + qint64(d->progressive.scans.size()) * (eighth::kReadChunk + qint64(sizeof(eighth::ScanDecoder)));
}

bool EighthScaleSource::failed() const { return d->failed; }
bool EighthScaleSource::outOfMemory() const { return d->noMemory; }

} // namespace fr::jpeg
