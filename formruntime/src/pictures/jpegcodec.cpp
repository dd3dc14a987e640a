#include "jpegcodec.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace fr::jpeg {
namespace {

// libjpeg reports fatal errors by longjmp back here and warnings by counting, never printing.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool damaged = false;
    char message[JMSG_LENGTH_MAX] = {};
};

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
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    // Warnings that mean picture data is missing; others (extra bytes, odd JFIF versions)
    // leave a whole picture.
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
        if (!err->damaged)
            (*info->err->format_message)(info, err->message);
        err->damaged = true;
        break;
    default:
        break;
    }
}

void onOutput(j_common_ptr) {}

// One decompressor over bytes in memory, destroyed whatever way it ends.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager err;

    explicit Decompressor(const QByteArray& bytes)
    {
        info.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        err.pub.output_message = onOutput;
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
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
        const unsigned entry = ifd + 2 + i * 12;
        if (entry + 12 > size)
            break;
        if (u16(entry) == 0x0112) {
            const int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

struct Decoded {
    QImage image;
    QString why;
};

// Kept apart from C++ objects with destructors, which a longjmp must not skip.
void decodeInto(Decompressor& d, QSize atLeast, Decoded* out)
{
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.err.jump)) {
        out->image = QImage();
        out->why = QString::fromLocal8Bit(d.err.message);
        return;
    }
    jpeg_read_header(&info, TRUE);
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
    if (d.err.damaged) {
        out->image = QImage();
        out->why = QStringLiteral("damaged or truncated picture data (%1)").arg(QString::fromLocal8Bit(d.err.message));
        return;
    }
    if (cmyk) {
        // Adobe writes CMYK inverted, as every JPEG of this kind met in practice is.
        for (int y = 0; y < out->image.height(); ++y) {
            auto* px = reinterpret_cast<uchar*>(out->image.scanLine(y));
            auto* rgb = reinterpret_cast<QRgb*>(px);
            for (int x = 0; x < out->image.width(); ++x, px += 4) {
                const int k = px[3];
                rgb[x] = qRgb(px[0] * k / 255, px[1] * k / 255, px[2] * k / 255);
            }
        }
    }
    // Anything after the last row (a missing end marker) leaves the picture whole.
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

bool looksLikeJpeg(const QByteArray& bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

std::optional<Header> readHeader(const QByteArray& bytes, QString* why)
{
    Decompressor d(bytes);
    HeaderRead read;
    readHeaderInto(d, &read);
    if (!read.ok) {
        *why = QStringLiteral("unreadable JPEG header (%1)").arg(read.why);
        return std::nullopt;
    }
    return read.header;
}

QImage decode(const QByteArray& bytes, QSize atLeast, QString* why)
{
    Decompressor d(bytes);
    Decoded out;
    decodeInto(d, atLeast, &out);
    if (out.image.isNull())
        *why = out.why;
    return out.image;
}

} // namespace fr::jpeg
