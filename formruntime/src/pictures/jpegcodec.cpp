#include "pictures/jpegcodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

#include <jerror.h>
#include <jpeglib.h>

#include "pictures/eighthscalesource.h"
#include "pictures/filestream.h"
#include "pictures/jpegheaderwalk.h"
#include "pictures/scanplan.h"
#include "pictures/sidework.h"

namespace fr::jpeg {
namespace {

// libjpeg reports fatal errors by longjmp back here and warnings by counting, never printing.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
    bool ended = false; // the file ended before its end marker
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail(j_common_ptr info, const char* message)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    std::longjmp(err->jump, 1);
}

void onError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace output
    ++info->err->num_warnings;
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    // Warnings that mean picture data is missing; others (extra bytes, odd JFIF versions)
    // leave a whole picture. A file may end where only its end marker is missing, so the end
    // alone is judged once the scans are read (allScansWhole).
    const int code = info->err->msg_code;
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
        if (!err->damaged && !err->ended)
            (*info->err->format_message)(info, err->message);
        (code == JWRN_JPEG_EOF ? err->ended : err->damaged) = true;
        break;
    default: break;
    }
}

void onOutput(j_common_ptr) {}

// libjpeg's input, taken from the file a buffer at a time.
struct StreamSource {
    jpeg_source_mgr pub;
    FileStream* stream;
    qint64 limit;     // the file is not read past here
    WorkMeter* meter; // null for the header alone
};

// What decoding the entropy-coded data costs beside its blocks, a unit for so many bytes.
qint64 bytesPerUnit(const jpeg_decompress_struct& info) { return info.progressive_mode ? kJpegProgressiveBytesPerUnit : kJpegBytesPerUnit; }

// The meter said stop: the decode takes its reason from there.
[[noreturn]] void stopFor(j_common_ptr info) { fail(info, "stopped"); }

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<StreamSource*>(info->src);
    const auto [bytes, count] =
        src->stream->position() < src->limit ? src->stream->nextChunk() : std::pair<const uchar*, qint64>{nullptr, 0};
    // What libjpeg decodes of it counts here, and fill between scans, which costs reading alone;
    // a cancel stops it here too.
    if (src->meter && !src->meter->spend(std::max<qint64>(count, 0) / bytesPerUnit(*info) + 1))
        stopFor(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0) {
        // The file ended early: an end marker lets libjpeg finish, the warning marks the damage.
        WARNMS(info, JWRN_JPEG_EOF);
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    src->pub.next_input_byte = bytes;
    src->pub.bytes_in_buffer = size_t(count);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count)
{
    auto* src = reinterpret_cast<StreamSource*>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past what is buffered: move in the file instead of reading what is skipped.
    const qint64 beyond = count - qint64(src->pub.bytes_in_buffer);
    src->stream->seek(src->stream->position() + beyond);
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

// What the output pass takes: every block once more, and the pixels written.
qint64 outputWork(const jpeg_decompress_struct& info)
{
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += qint64(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return blocks + qint64(info.output_width) * info.output_height / 64;
}

struct Progress {
    jpeg_progress_mgr pub;
    WorkMeter* meter = nullptr;
    int scansCounted = 0;
};

// Counts the scan libjpeg has just started, before its data is decoded; longjmps when the
// meter says stop.
void countScans(j_decompress_ptr info)
{
    auto* progress = reinterpret_cast<Progress*>(info->progress);
    if (info->input_scan_number > kMaxScans)
        fail(reinterpret_cast<j_common_ptr>(info), "more scans than any encoder writes");
    while (progress->scansCounted < info->input_scan_number) {
        ++progress->scansCounted;
        if (!progress->meter->spend(scanBlocks(*info)))
            stopFor(reinterpret_cast<j_common_ptr>(info));
    }
}

// Called by libjpeg before each row of blocks it reads and each call for rows it writes.
void onProgress(j_common_ptr info)
{
    auto* progress = reinterpret_cast<Progress*>(info->progress);
    if (!progress->meter)
        return;
    countScans(reinterpret_cast<j_decompress_ptr>(info));
    if (!progress->meter->goOn())
        stopFor(info);
}

// One decompressor over a file, destroyed whatever way it ends.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager err;
    StreamSource source{};
    Progress progress;
    const PictureFile& file;
    FileStream stream;
    void (*started)(jpeg_decompress_struct*) = nullptr; // called right after jpeg_start_decompress

    Decompressor(const PictureFile& picture, qint64 limit, WorkMeter* meter) : file(picture), stream(picture)
    {
        info.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        err.pub.output_message = onOutput;
        jpeg_create_decompress(&info);
        source.pub.init_source = initSource;
        source.pub.fill_input_buffer = fillInput;
        source.pub.skip_input_data = skipInput;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = termSource;
        source.stream = &stream;
        source.limit = limit;
        source.meter = meter;
        info.src = &source.pub;
        progress.pub.progress_monitor = onProgress;
        progress.meter = meter;
        info.progress = &progress.pub;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// More than one scan: progressive, or components in scans of their own.
bool multiScan(const jpeg_decompress_struct& info) { return info.progressive_mode || info.comps_in_scan < info.num_components; }

// What libjpeg will hold beside the output: with more than one scan, the whole picture's
// coefficients, 64 two-byte values a block, whatever the output scale.
qint64 workingBytes(const jpeg_decompress_struct& info)
{
    if (!multiScan(info))
        return 0;
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const qint64 h = std::max(1, comp.h_samp_factor), v = std::max(1, comp.v_samp_factor);
        blocks += (qint64(comp.width_in_blocks) + h - 1) / h * h * ((qint64(comp.height_in_blocks) + v - 1) / v * v);
    }
    return blocks * qint64(sizeof(JBLOCK));
}

// Whether a file that ended before its end marker gave every scan whole. A cut Huffman-coded
// scan reports itself (JWRN_HIT_MARKER); a cut arithmetic-coded one does not, so it counts as
// cut. Of several scans, every coefficient must have come to its last bit: a progressive file
// that ends between scans lacks some, and a sequential one cannot tell.
bool allScansWhole(jpeg_decompress_struct& info)
{
    if (info.arith_code)
        return false;
    if (!jpeg_has_multiple_scans(&info))
        return true;
    if (!info.progressive_mode || !info.coef_bits)
        return false;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0)
                return false;
    return true;
}

// What decodeInto leaves, in its caller's frame: the image, or null with the failure.
struct Decoding {
    QImage image;
    Failure failure;
    int eighths = 8; // the scale it was decoded at
};

// The steps of decodeInto. Those that call libjpeg may longjmp out of themselves, so they too
// hold no C++ object with a destructor while they do.

// BGRA pixels (CMYK ones for a CMYK file, converted afterwards) at the smallest M/8 whose
// output covers atLeast; true for CMYK.
bool chooseOutput(jpeg_decompress_struct& info, QSize atLeast)
{
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    info.scale_denom = 8;
    info.scale_num = 8;
    if (atLeast.isValid()) {
        for (unsigned m = 1; m <= 8; ++m) {
            info.scale_num = m;
            jpeg_calc_output_dimensions(&info);
            if (int(info.output_width) >= atLeast.width() && int(info.output_height) >= atLeast.height())
                break;
        }
    }
    jpeg_calc_output_dimensions(&info);
    return cmyk;
}

bool withinBudget(qint64 needed, qint64 budget, Failure* failure)
{
    if (needed <= budget)
        return true;
    failure->why =
        QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)").arg((needed + (1 << 20) - 1) >> 20).arg(budget >> 20);
    return false;
}

// The output pass and the first scan are known now, the later scans from a walk over the
// file: a picture of too much work is refused before any of it is done, also by a decode on
// the UI thread's small share, which would otherwise stop it as merely more than that share
// and have it wait for a thread. Each scan still counts as it starts, whatever the walk found.
// Longjmps when the meter says stop.
void countWorkAhead(Decompressor& d)
{
    jpeg_decompress_struct& info = d.info;
    WorkMeter& meter = *d.progress.meter;
    qint64 ahead = outputWork(info) + scanBlocks(info);
    // Arithmetic coding costs libjpeg what its data holds, which the blocks do not tell: the
    // data is walked for its length, a single scan's too.
    qint64 arithmetic = 0;
    if (multiScan(info) || info.arith_code) {
        const qint64 walkFrom = d.stream.position() - qint64(d.source.pub.bytes_in_buffer);
        const ScanPlan plan = planScans(d.file, walkFrom, info, meter);
        if (plan.stopped)
            stopFor(reinterpret_cast<j_common_ptr>(&info));
        if (1 + plan.scans > kMaxScans)
            fail(reinterpret_cast<j_common_ptr>(&info), "more scans than any encoder writes");
        if (plan.repeated)
            fail(reinterpret_cast<j_common_ptr>(&info), "a scan sends again what an earlier scan sent");
        if (info.arith_code)
            arithmetic = plan.bytes * kArithUnitsPerByte;
        ahead += plan.blocks + plan.bytes / bytesPerUnit(info) + arithmetic;
    }
    if (!meter.allows(ahead))
        stopFor(reinterpret_cast<j_common_ptr>(&info));
    if (!meter.spend(outputWork(info) + arithmetic))
        stopFor(reinterpret_cast<j_common_ptr>(&info));
    countScans(&info);
}

// What countWorkAhead counts of the baseline scan an eighth hands libjpeg, for the eighth's
// reading to know before it decodes the scans it checks apart.
qint64 eighthWorkAhead(const jpeg_decompress_struct& info) { return outputWork(info) + scanBlocks(info); }

// The rows into image, eight at a call, until they are all there or the data shows damage.
void readRows(Decompressor& d, QImage& image)
{
    jpeg_decompress_struct& info = d.info;
    while (info.output_scanline < info.output_height && !d.err.damaged) {
        JSAMPROW rows[8];
        const unsigned want = std::min(8u, info.output_height - info.output_scanline);
        for (unsigned i = 0; i < want; ++i)
            rows[i] = image.scanLine(int(info.output_scanline + i));
        jpeg_read_scanlines(&info, rows, want);
    }
}

// CMYK pixels into RGB, in place; false when the meter says stop first. Adobe writes CMYK
// inverted, as every JPEG of this kind met in practice is.
bool cmykToRgb(QImage& image, WorkMeter& meter)
{
    for (int y = 0; y < image.height(); ++y) {
        if (!meter.goOn())
            return false;
        auto* px = image.scanLine(y);
        auto* rgb = reinterpret_cast<QRgb*>(px);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            const int k = px[3];
            rgb[x] = qRgb(px[0] * k / 255, px[1] * k / 255, px[2] * k / 255);
        }
    }
    return true;
}

// Kept apart from C++ objects with destructors, which a longjmp must not skip.
void decodeInto(Decompressor& d, QSize atLeast, qint64 budget, Decoding* out)
{
    jpeg_decompress_struct& info = d.info;
    WorkMeter& meter = *d.progress.meter;
    if (setjmp(d.err.jump)) {
        out->image = QImage();
        const DecodeStop stop = d.err.pub.msg_code == JERR_OUT_OF_MEMORY ? DecodeStop::NoMemory : DecodeStop::None;
        out->failure = meter.stopped() ? Failure::of(meter) : Failure{QString::fromLocal8Bit(d.err.message), stop};
        return;
    }
    jpeg_read_header(&info, TRUE);
    const bool headerEnded = d.err.ended;
    const bool cmyk = chooseOutput(info, atLeast);
    out->eighths = int(info.scale_num);
    const qint64 outputBytes = qint64(info.output_width) * info.output_height * 4;
    if (!withinBudget(outputBytes + workingBytes(info), budget, &out->failure))
        return;
    countWorkAhead(d);
    // Whatever libjpeg asks for beyond the estimate fails instead of growing.
    info.mem->max_memory_to_use = long(std::max<qint64>(budget - outputBytes, 1 << 20));
    jpeg_start_decompress(&info);
    if (d.started)
        d.started(&info);
    out->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out->image.isNull()) {
        out->failure = {
            QStringLiteral("not enough memory for %1 x %2").arg(info.output_width).arg(info.output_height), DecodeStop::NoMemory};
        return;
    }
    readRows(d, out->image);
    if (d.err.ended && (headerEnded || !allScansWhole(info)))
        d.err.damaged = true;
    if (d.err.damaged) {
        out->image = QImage();
        out->failure.why = QStringLiteral("damaged or truncated picture data (%1)").arg(QString::fromLocal8Bit(d.err.message));
        return;
    }
    if (cmyk && !cmykToRgb(out->image, meter)) {
        out->image = QImage();
        out->failure = Failure::of(meter);
        return;
    }
    // Anything after the last row (the end marker, padding) is never read.
    jpeg_abort_decompress(&info);
}

DecodeResult decodeWith(Decompressor& d, QSize atLeast, qint64 budget, int* eighths)
{
    Decoding out;
    decodeInto(d, atLeast, budget, &out);
    if (eighths)
        *eighths = out.eighths;
    if (out.image.isNull())
        return std::move(out.failure);
    return std::move(out.image);
}

// What readHeaderInto leaves, in its caller's frame: the size when ok, the reason otherwise.
struct HeaderRead {
    QSize stored;
    QString why;
    bool ok = false;
};

void readHeaderInto(Decompressor& d, HeaderRead* out)
{
    if (setjmp(d.err.jump)) {
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    jpeg_read_header(&d.info, TRUE);
    if (d.err.damaged || d.err.ended) {
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    out->stored = QSize(int(d.info.image_width), int(d.info.image_height));
    out->ok = true;
}

} // namespace

bool looksLikeJpeg(const QByteArray& head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

Result<Header> readHeader(const PictureFile& file)
{
    const auto unreadable = [](const QString& why) { return Failure{QStringLiteral("unreadable JPEG header (%1)").arg(why)}; };
    // Walked first, so that libjpeg, which reads on through any fill, reads only up to the end
    // the walk found.
    const Result<HeaderWalk> walk = walkHeader(file);
    if (!walk)
        return unreadable(walk.why());
    Decompressor d(file, walk->end, nullptr);
    HeaderRead read;
    readHeaderInto(d, &read);
    if (!read.ok)
        return unreadable(read.why);
    return Header{read.stored, walk->orientation, walk->profile};
}

DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter& meter, Read* read, int* eighths)
{
    if (read)
        *read = Read::Whole;
    {
        // A progressive picture shown at an eighth, read for just the terms that decode uses:
        // as cheap as a baseline one. Whatever that way does not show is decoded as ever.
        EighthScaleSource eighth(file, meter);
        const Result<EighthScaleSource::Opened> opened = eighth.open(atLeast, eighthWorkAhead);
        if (!opened)
            return opened.failure();
        if (*opened == EighthScaleSource::Opened::Serves) {
            // libjpeg decodes what the eighth shows beside, where another decode thread is free,
            // while the scans it does not show are checked here; or after them, here too.
            DecodeResult out = Failure{};
            long warnings = 0;
            {
                SideWork shown([&] {
                    const WorkMeter::Beside counted(meter);
                    if (eighth.failed())
                        return;
                    try {
                        Decompressor d(file, file.size(), &meter);
                        d.info.src = eighth.source();
                        d.started = EighthScaleSource::takeOver;
                        out = decodeWith(d, atLeast, budget - eighth.workingBytes(), eighths);
                        warnings = d.err.pub.num_warnings;
                    } catch (const std::bad_alloc&) {
                        out = Failure::noMemory();
                    }
                });
                eighth.checkUnused();
                shown.join();
            }
            eighth.settle();
            // A decode the meter stopped, or that ran out of memory, is not begun again.
            if (meter.stopped())
                return Failure::of(meter);
            if (eighth.outOfMemory() || out.stop() == DecodeStop::NoMemory)
                return Failure::noMemory();
            // libjpeg finds nothing to warn of in what the source makes of a file it reads.
            if (!eighth.failed() && warnings == 0 && out) {
                if (read)
                    *read = Read::ForAnEighth;
                return out;
            }
        }
    }
    Decompressor d(file, file.size(), &meter);
    return decodeWith(d, atLeast, budget, eighths);
}

} // namespace fr::jpeg
