#include "jpegcodec.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "eighthscalesource.h"
#include "filestream.h"

namespace fr::jpeg {
namespace {

// Markers ahead of the frame header (Exif, colour profiles) take a few megabytes at most; a
// file that holds none in its first 64 MiB is not read on to its end.
constexpr qint64 kMaxHeaderBytes = qint64(64) << 20;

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
    default:
        break;
    }
}

void onOutput(j_common_ptr) {}

// libjpeg's input, taken from the file a buffer at a time.
struct StreamSource {
    jpeg_source_mgr pub;
    FileStream* stream;
    qint64 limit; // the file is not read past here
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info)
{
    auto* src = reinterpret_cast<StreamSource*>(info->src);
    const auto [bytes, count] = src->stream->position() < src->limit ? src->stream->nextChunk()
                                                                      : std::pair<const uchar*, qint64>{nullptr, 0};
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

struct Progress {
    jpeg_progress_mgr pub;
    const CancelFlag* cancel = nullptr;
};

void onProgress(j_common_ptr info)
{
    auto* progress = reinterpret_cast<Progress*>(info->progress);
    if (progress->cancel && progress->cancel->load(std::memory_order_relaxed))
        fail(info, "cancelled");
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        fail(info, "more scans than any encoder writes");
}

// One decompressor over a file, destroyed whatever way it ends.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager err;
    StreamSource source{};
    Progress progress;
    FileStream stream;

    Decompressor(const PictureFile& file, qint64 limit, const CancelFlag* cancel) : stream(file)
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
        info.src = &source.pub;
        progress.pub.progress_monitor = onProgress;
        progress.cancel = cancel;
        info.progress = &progress.pub;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// The orientation tag (0x0112) of IFD0 in an Exif APP1 segment; 1 when there is none.
int exifOrientation(const unsigned char* data, unsigned length)
{
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const unsigned size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](unsigned at) { return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at); };
    auto u32 = [&](unsigned at) { return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at); };
    const quint32 ifd = u32(4);
    if (ifd > size - 2)
        return 1;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const quint64 entry = quint64(ifd) + 2 + quint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (u16(unsigned(entry)) == 0x0112) {
            const int value = u16(unsigned(entry) + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// What libjpeg will hold beside the output: with more than one scan, the whole picture's
// coefficients, 64 two-byte values a block, whatever the output scale.
qint64 workingBytes(const jpeg_decompress_struct& info)
{
    const bool wholeBuffer = info.progressive_mode || info.comps_in_scan < info.num_components;
    if (!wholeBuffer)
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

struct Decoded {
    QImage image;
    QString why;
};

// Kept apart from C++ objects with destructors, which a longjmp must not skip.
void decodeInto(Decompressor& d, QSize atLeast, qint64 budget, Decoded* out)
{
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.err.jump)) {
        out->image = QImage();
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    jpeg_read_header(&info, TRUE);
    const bool headerEnded = d.err.ended;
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
    const qint64 outputBytes = qint64(info.output_width) * info.output_height * 4;
    const qint64 needed = outputBytes + workingBytes(info);
    if (needed > budget) {
        out->why = QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)")
                       .arg((needed + (1 << 20) - 1) >> 20)
                       .arg(budget >> 20);
        return;
    }
    // Whatever libjpeg asks for beyond the estimate fails instead of growing.
    info.mem->max_memory_to_use = long(std::max<qint64>(budget - outputBytes, 1 << 20));
    jpeg_start_decompress(&info);
    out->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out->image.isNull()) {
        out->why = QStringLiteral("not enough memory for %1 x %2").arg(info.output_width).arg(info.output_height);
        return;
    }
    while (info.output_scanline < info.output_height && !d.err.damaged) {
        JSAMPROW rows[8];
        const unsigned want = std::min(8u, info.output_height - info.output_scanline);
        for (unsigned i = 0; i < want; ++i)
            rows[i] = out->image.scanLine(int(info.output_scanline + i));
        jpeg_read_scanlines(&info, rows, want);
    }
    if (d.err.ended && (headerEnded || !allScansWhole(info)))
        d.err.damaged = true;
    if (d.err.damaged) {
        out->image = QImage();
        out->why = QStringLiteral("damaged or truncated picture data (%1)").arg(QString::fromLocal8Bit(d.err.message));
        return;
    }
    if (cmyk) {
        // Adobe writes CMYK inverted, as every JPEG of this kind met in practice is.
        for (int y = 0; y < out->image.height(); ++y) {
            auto* px = out->image.scanLine(y);
            auto* rgb = reinterpret_cast<QRgb*>(px);
            for (int x = 0; x < out->image.width(); ++x, px += 4) {
                const int k = px[3];
                rgb[x] = qRgb(px[0] * k / 255, px[1] * k / 255, px[2] * k / 255);
            }
        }
    }
    // Anything after the last row (the end marker, padding) is never read.
    jpeg_abort_decompress(&info);
}

struct HeaderRead {
    Header header;
    QString why;
    bool ok = false;
};

void readHeaderInto(Decompressor& d, HeaderRead* out)
{
    if (setjmp(d.err.jump)) {
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    if (d.err.damaged || d.err.ended) {
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    out->header.stored = QSize(int(d.info.image_width), int(d.info.image_height));
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            out->header.orientation = exifOrientation(m->data, m->data_length);
            if (out->header.orientation != 1)
                break;
        }
    }
    out->ok = true;
}

} // namespace

bool looksLikeJpeg(const QByteArray& head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

std::optional<Header> readHeader(const PictureFile& file, QString* why)
{
    Decompressor d(file, kMaxHeaderBytes, nullptr);
    HeaderRead read;
    readHeaderInto(d, &read);
    if (!read.ok) {
        *why = QStringLiteral("unreadable JPEG header (%1)").arg(read.why);
        return std::nullopt;
    }
    return read.header;
}

QImage decode(const PictureFile& file, QSize atLeast, qint64 budget, const CancelFlag* cancel, QString* why, Read* read)
{
    if (read)
        *read = Read::Whole;
    {
        // A progressive picture shown at an eighth, read for just the terms that decode uses:
        // as cheap as a baseline one. Whatever that way does not show is decoded as ever.
        EighthScaleSource eighth(file, cancel);
        const EighthScaleSource::Opened opened = eighth.open(atLeast, why);
        if (opened == EighthScaleSource::Opened::Refused)
            return {};
        if (opened == EighthScaleSource::Opened::Serves) {
            Decompressor d(file, file.size(), cancel);
            d.info.src = eighth.source();
            Decoded out;
            decodeInto(d, atLeast, budget - eighth.workingBytes(), &out);
            // libjpeg finds nothing to warn of in what the source makes of a file it reads.
            const bool cancelled = cancel && cancel->load(std::memory_order_relaxed);
            if (cancelled || (!eighth.failed() && d.err.pub.num_warnings == 0 && !out.image.isNull())) {
                if (out.image.isNull())
                    *why = out.why;
                else if (read)
                    *read = Read::ForAnEighth;
                return out.image;
            }
        }
    }
    Decompressor d(file, file.size(), cancel);
    Decoded out;
    decodeInto(d, atLeast, budget, &out);
    if (out.image.isNull())
        *why = out.why;
    return out.image;
}

} // namespace fr::jpeg
