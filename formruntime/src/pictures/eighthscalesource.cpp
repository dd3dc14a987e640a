#include "pictures/eighthscalesource.h"
#include "pictures/eighthscalestate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
// libjpeg's own modules' interfaces, which it installs with its API: the entropy decoder's.
#include <jpegint.h>

// Those interfaces are libjpeg-turbo's own, not its API, and may change with any version: the
// entropy decoder's was read for 2.1.5, the version the package depends on. Another is to be
// read again (jpeg_entropy_decoder, and how jdcoefct.c calls decode_mcu) before it is let in
// here and in install/CMakeLists.txt.
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER) || LIBJPEG_TURBO_VERSION_NUMBER != 2001005
#error "the eighth-scale reading takes the place of libjpeg-turbo 2.1.5's entropy decoder, and this is another libjpeg"
#endif

#include "pictures/baselinescan.h"
#include "pictures/progressivefile.h"
#include "pictures/readingstops.h"
#include "pictures/rowplane.h"
#include "pictures/scandecoder.h"
#include "pictures/sidework.h"

// The source itself: it reads the file's markers (progressivefile.h) and gives libjpeg the
// header of a baseline file (baselinescan.h); as libjpeg asks for its MCUs, it decodes the scans
// a row of MCUs at a time (scandecoder.h) and hands over their terms in place of libjpeg's
// entropy decoder. Throughout, the scans are decoded as libjpeg decodes them
// (jdphuff.c), down to the 16-bit wrap of a coefficient, so that the terms handed on are the
// ones libjpeg would hold. Whatever libjpeg would warn of or fail on, or treat in a way of its
// own, sends the file back to it. The scans whose terms an eighth does not use are decoded apart
// (checkUnused), on any thread, their own row planes keeping which terms are not zero.

namespace fr::jpeg {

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
    // A component that libjpeg scales by a transform larger than one sample a block reads its AC
    // terms, as open() found.
    for (size_t c = 0; c < f.components.size(); ++c) {
#if JPEG_LIB_VERSION >= 70
        const bool allTerms = info->comp_info[c].DCT_h_scaled_size > 1 || info->comp_info[c].DCT_v_scaled_size > 1;
#else
        const bool allTerms = info->comp_info[c].DCT_scaled_size > 1;
#endif
        if (allTerms != keepsTerms[c])
            throw eighth::Unreadable();
        const eighth::Component& k = f.components[c];
        planes.emplace_back().reset(allTerms ? 64 : 1, f.components.size() == 1 ? k.widthInBlocks : f.mcusPerRow * k.h, k.v);
    }
    // The scans whose terms an eighth uses; the others are checked apart.
    for (const eighth::Scan& s : f.scans)
        if (usesTerms(s))
            decoders.emplace_back(s, file);
}

void EighthScaleSource::State::makeRow(int row)
{
    if (meter.cancelled())
        throw eighth::Stopped();
    if (failed)
        throw eighth::Unreadable(); // the scans checked apart
    if (row >= progressive.mcuRows)
        throw eighth::Unreadable(); // libjpeg asks for more MCUs than the frame holds
    const eighth::ProgressiveFile& f = progressive;
    for (eighth::RowPlane& p : planes)
        p.clear();
    // Every scan an eighth uses, in the file's order, over this row's blocks: a unit of work for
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
                units += scan.blocks(p, r, 0, k.widthInBlocks);
            }
        } else {
            scan.mcuRow(planes, f.components, f.mcusPerRow);
            for (const int c : s.components)
                units += qint64(f.mcusPerRow) * f.components[size_t(c)].v * f.components[size_t(c)].h;
        }
        units += scan.bits.takeBytesRead() / kFileBytesPerUnit;
    }
    if (!meter.spend(units))
        throw eighth::Stopped();
    spendShared(units);
}

// libjpeg asks for the MCUs of its one scan in order, its buffer of them zeroed: each block's
// terms, in natural order as the rows hold them, the DC term alone where that is all there is.
// The blocks that pad an MCU past the picture's edge are never shown and stay zero.
void EighthScaleSource::State::handOver(JBLOCKROW* mcu)
{
    const eighth::ProgressiveFile& f = progressive;
    const auto put = [&](const eighth::RowPlane& p, int row, int x, JCOEF* out) {
        const qint16* b = p.block(row, x);
        if (p.stride == 1)
            out[0] = b[0];
        else
            std::copy(b, b + 64, out);
    };
    if (f.components.size() == 1) {
        const eighth::Component& k = f.components[0];
        if (mcuX == 0 && blockRow == 0)
            makeRow(nextRow++);
        put(planes[0], blockRow, mcuX, mcu[0][0]);
        if (++mcuX == k.widthInBlocks) {
            mcuX = 0;
            ++blockRow;
            if (blockRow == k.v || (nextRow - 1) * k.v + blockRow >= k.heightInBlocks)
                blockRow = 0;
        }
        return;
    }
    if (mcuX == 0)
        makeRow(nextRow++);
    const int row = nextRow - 1;
    int n = 0;
    for (size_t c = 0; c < f.components.size(); ++c) {
        const eighth::Component& k = f.components[c];
        for (int v = 0; v < k.v; ++v) {
            for (int h = 0; h < k.h; ++h, ++n) {
                const int bx = mcuX * k.h + h, by = row * k.v + v;
                if (bx < k.widthInBlocks && by < k.heightInBlocks)
                    put(planes[c], v, bx, mcu[n][0]);
            }
        }
    }
    if (++mcuX == f.mcusPerRow)
        mcuX = 0;
}

boolean EighthScaleSource::State::decodeMcu(j_decompress_ptr info, JBLOCKROW* mcu)
{
    State& d = *reinterpret_cast<Hook*>(info->src)->state;
    try {
        d.handOver(mcu);
        return TRUE;
    } catch (const eighth::Unreadable&) {
        d.failed = true;
    } catch (const eighth::Stopped&) {
        d.failed = true;
    } catch (const std::bad_alloc&) {
        d.noMemory = true;
        d.failed = true;
    }
    // Out of libjpeg's decode the way its own failures go, once nothing of ours is left to unwind.
    info->err->msg_code = d.noMemory ? JERR_OUT_OF_MEMORY : JERR_BAD_HUFF_TABLE;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    return FALSE;
}

namespace {

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

struct ProbeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void probeFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<ProbeError*>(info->err)->jump, 1); }
void probeQuiet(j_common_ptr, int) {}

// Which components libjpeg decodes at an eighth with more than their DC term (by a transform
// larger than one sample a block), as it works them out from the header it is handed; false
// where it would not decode at an eighth, or a component more or less; and the work libjpeg
// counts before it decodes. Makes no C++ object with a destructor, which a longjmp would skip.
bool termsAtAnEighth(const std::vector<quint8>& header, int components, bool* keeps, EighthScaleSource::WorkAhead workAhead, qint64* ahead)
{
    jpeg_decompress_struct info{};
    ProbeError err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = probeFailed;
    err.pub.emit_message = probeQuiet;
    jpeg_create_decompress(&info);
    volatile bool ok = false;
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&info, header.data(), static_cast<unsigned long>(header.size()));
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
#if JPEG_LIB_VERSION >= 70
        ok = info.min_DCT_h_scaled_size == 1 && info.min_DCT_v_scaled_size == 1 && info.num_components == components;
        for (int c = 0; ok && c < components; ++c)
            keeps[c] = info.comp_info[c].DCT_h_scaled_size > 1 || info.comp_info[c].DCT_v_scaled_size > 1;
#else
        ok = info.min_DCT_scaled_size == 1 && info.num_components == components;
        for (int c = 0; ok && c < components; ++c)
            keeps[c] = info.comp_info[c].DCT_scaled_size > 1;
#endif
        *ahead = workAhead(info);
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

// The header, and after it the end marker: libjpeg reads no scan data, which handOver gives.
boolean EighthScaleSource::State::fill(j_decompress_ptr info)
{
    static const quint8 kEnd[2] = {0xFF, 0xD9};
    State& d = *reinterpret_cast<Hook*>(info->src)->state;
    if (!d.headerGiven) {
        d.headerGiven = true;
        d.give(d.baseline.header().data(), d.baseline.header().size());
    } else {
        d.give(kEnd, sizeof kEnd);
    }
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

Result<EighthScaleSource::Opened> EighthScaleSource::open(QSize atLeast, WorkAhead workAhead)
{
    try {
        Result<Opened> opened = d->progressive.read(d->file, d->meter, atLeast);
        if (opened && *opened == Opened::Serves) {
            d->baseline.makeHeader(d->progressive);
            qint64 ahead = 0;
            if (!termsAtAnEighth(d->baseline.header(), int(d->progressive.components.size()), d->keepsTerms.data(), workAhead, &ahead))
                return Opened::Whole;
            // A picture beyond the budget is refused before any scan is decoded.
            if (!d->meter.allows(ahead))
                return Failure::of(d->meter);
            d->prepareCheck(ahead);
        }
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

void EighthScaleSource::takeOver(jpeg_decompress_struct* info)
{
    State& d = *reinterpret_cast<State::Hook*>(info->src)->state;
    try {
        d.start(info);
    } catch (const eighth::Unreadable&) {
        d.failed = true;
    } catch (const std::bad_alloc&) {
        d.noMemory = true;
        d.failed = true;
    }
    if (d.failed) {
        info->err->msg_code = d.noMemory ? JERR_OUT_OF_MEMORY : JERR_BAD_HUFF_TABLE;
        (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    }
    info->entropy->decode_mcu = State::decodeMcu;
}

qint64 EighthScaleSource::workingBytes() const
{
    // At most a row of MCUs of every component with all its terms, and which are not zero, the
    // ring of rows of the component whose refinements are checked beside (a DC term and which
    // terms are not zero, a block), and a reading buffer a scan.
    qint64 terms = 0, ring = 0;
    for (const eighth::Component& c : d->progressive.components) {
        terms += qint64(d->progressive.mcusPerRow + 1) * c.h * c.v * 64;
        ring = std::max(ring, qint64(State::kRingRows) * (d->progressive.mcusPerRow + 1) * c.h * c.v * (2 + 8));
    }
    return terms * 2 + terms / 8 + ring
        + qint64(d->progressive.scans.size())
        * (eighth::kReadChunk + eighth::kDataChunk + eighth::kSlack + 8 + qint64(sizeof(eighth::ScanDecoder)));
}

void EighthScaleSource::checkUnused()
{
    try {
        d->runCheck();
    } catch (const eighth::Unreadable&) {
        d->failed = true;
    } catch (const eighth::Stopped&) {
        d->failed = true;
    } catch (const std::bad_alloc&) {
        d->noMemory = true;
        d->failed = true;
    }
}

void EighthScaleSource::settle()
{
    d->meter.lookAgain(); // the time the threads beside counted on it
    d->meter.spend(d->checkUnits.load());
}

bool EighthScaleSource::failed() const { return d->failed; }
bool EighthScaleSource::outOfMemory() const { return d->noMemory; }

} // namespace fr::jpeg
