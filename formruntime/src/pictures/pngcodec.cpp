#include "pictures/pngcodec.h"

#include <QRgba64>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>

#include "pictures/blockrows.h"
#include "pictures/filestream.h"

namespace fr::png {
namespace {

constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// libpng reports errors through onError, which jumps back to the setjmp of the function that
// called it, and warnings through onWarning, which drops them: what libpng only warns about
// (a damaged ancillary chunk, an odd palette length) leaves a picture that shows.
struct Session {
    FileStream* stream = nullptr;
    qint64 limit = 0; // the file is not read past here
    qint64 fileSize = 0;
    WorkMeter* meter = nullptr; // null for the header alone
    bool pastLimit = false;
    bool stopped = false; // by the meter
    bool outOfMemory = false;
    // Set as the last row's decode starts; what is read once that row is done is the stream's
    // tail, which is cut short where it runs on: the picture is whole by then.
    bool lastRow = false;
    bool tailCut = false;
    bool interlaced = false;
    png_uint_32 height = 0;
    qint64 tail = 0;
    char message[256] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto* s = static_cast<Session*>(png_get_error_ptr(png));
    if (!s->message[0])
        std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

png_voidp onMalloc(png_structp png, png_alloc_size_t size)
{
    void* p = std::malloc(size);
    if (!p)
        static_cast<Session*>(png_get_mem_ptr(png))->outOfMemory = true;
    return p;
}

void onFree(png_structp, png_voidp p) { std::free(p); }

// The row libpng is at: past the last one once it has finished the last row of the last pass.
bool pastLastRow(png_structp png, const Session& s)
{
    return s.interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= s.height;
}

// libpng's input. Nothing here may hold an object with a destructor where png_error jumps out.
void onRead(png_structp png, png_bytep data, size_t length)
{
    auto* s = static_cast<Session*>(png_get_io_ptr(png));
    const auto n = qint64(length);
    if (s->meter) {
        const bool tail = s->lastRow && pastLastRow(png, *s);
        if (tail)
            s->tail += n;
        if (s->tail > kMaxTailBytes) {
            s->tailCut = true;
            png_error(png, "more compressed data than the picture holds");
        }
        // A small read costs a call as well as its bytes; what the tail brings libpng inflates
        // to nowhere, up to a thousand bytes for each.
        if (!s->meter->spend(n / kFileBytesPerUnit + 1 + (tail ? n * kPngTailUnitsPerByte : 0))) {
            s->stopped = true;
            png_error(png, "stopped");
        }
    }
    if (s->stream->position() + n > s->limit) {
        s->pastLimit = s->limit < s->fileSize;
        png_error(png, "the file ends early");
    }
    if (s->stream->read(data, n) != n)
        png_error(png, s->stream->failed() ? "read error" : "the file ends early");
}

// One libpng reader over a file, destroyed whatever way it ends.
struct Reader {
    Session session;
    FileStream stream;
    png_structp png = nullptr;
    png_infop info = nullptr;

    Reader(const PictureFile& file, qint64 limit, WorkMeter* meter) : stream(file)
    {
        session.stream = &stream;
        session.limit = limit;
        session.fileSize = file.size();
        session.meter = meter;
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &session, onError, onWarning, &session, onMalloc, onFree);
        if (png)
            info = png_create_info_struct(png);
    }
    ~Reader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// Called within the caller's setjmp. Chunks that cannot change what is shown (text, gamma,
// Exif) are passed over unread but for their CRC, so that none costs work; with profile, the
// color profile (iCCP) is read too, of at most kMaxProfileBytes.
void start(Reader& r, bool profile = false)
{
    png_set_read_fn(r.png, &r.session, onRead);
    // As Qt's reader has it: files whose compressed stream claims too small a window still read.
    png_set_option(r.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    if (profile) {
        png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_AS_DEFAULT, reinterpret_cast<png_const_bytep>("iCCP"), 1);
        png_set_chunk_malloc_max(r.png, png_alloc_size_t(kMaxProfileBytes));
    }
    // Indices past the palette are looked up in a full table below; libpng need not count them.
    png_set_check_for_invalid_index(r.png, 0);
    png_read_info(r.png, r.info);
}

struct HeaderRead {
    QSize size;
    QByteArray profile;
    QString why; // when size is not valid
};

void readHeaderInto(Reader& r, HeaderRead* out)
{
    if (setjmp(png_jmpbuf(r.png))) {
        out->why = r.session.pastLimit ? QStringLiteral("no picture data within %1 MiB").arg(kMaxHeaderBytes >> 20)
                                       : QString::fromLatin1(r.session.message);
        return;
    }
    start(r, true);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &icc, &iccLength) && icc)
        out->profile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_PALETTE && !png_get_PLTE(r.png, r.info, &palette, &entries)) {
        out->why = QStringLiteral("a palette picture with no palette");
        return;
    }
    out->size = QSize(int(png_get_image_width(r.png, r.info)), int(png_get_image_height(r.png, r.info)));
}

// How decoded rows come from libpng: indices (palette, and grey of up to 8 bits), 8-bit BGRA
// in the order of QRgb, or 16-bit RGBA.
enum class Rows { Indexed, Rgba8, Rgba16 };

struct Layout {
    Rows rows = Rows::Indexed;
    int pixelBytes = 1;
    bool alpha = false;
    bool premultiplied = true;     // with alpha: the colors premultiplied by it
    std::array<QRgb, 256> table{}; // for Rows::Indexed, as the pixels; black past the palette
};

// The table of an indexed picture: Qt's reader's colors, with every entry past the palette
// opaque black. Grey of depth d shows level i as i * 255 / (2^d - 1), and its transparent level,
// if any, as transparent.
void indexTable(png_structp png, png_infop info, int depth, Layout* l)
{
    l->table.fill(qRgb(0, 0, 0));
    png_bytep alphas = nullptr;
    int transparent = 0;
    png_color_16p color = nullptr;
    const bool trns = png_get_tRNS(png, info, &alphas, &transparent, &color) != 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (!png_get_PLTE(png, info, &palette, &entries))
            png_error(png, "a palette picture with no palette");
        for (int i = 0; i < std::min(entries, 256); ++i) {
            const int a = trns && alphas && i < transparent ? alphas[i] : 255;
            l->table[size_t(i)] = qRgba(palette[i].red, palette[i].green, palette[i].blue, a);
            l->alpha = l->alpha || a < 255;
        }
    } else {
        const int levels = 1 << depth;
        for (int i = 0; i < levels; ++i) {
            const int c = i * 255 / (levels - 1);
            l->table[size_t(i)] = qRgb(c, c, c);
        }
        if (trns && color && color->gray < levels) {
            l->table[color->gray] = 0;
            l->alpha = true;
        }
    }
    if (l->alpha && l->premultiplied)
        std::transform(l->table.begin(), l->table.end(), l->table.begin(), [](QRgb c) { return qPremultiply(c); });
}

// The transformations that give the rows of layout, as Qt's reader sets them up for the same
// file, so that every sample arrives as there.
Layout setUp(png_structp png, png_infop info, bool premultiplied)
{
    Layout l;
    l.premultiplied = premultiplied;
    const int depth = png_get_bit_depth(png, info);
    const int color = png_get_color_type(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (color == PNG_COLOR_TYPE_PALETTE || (color == PNG_COLOR_TYPE_GRAY && depth <= 8)) {
        if (depth < 8)
            png_set_packing(png);
        indexTable(png, info, depth, &l);
    } else if (depth == 16) {
        l.rows = Rows::Rgba16;
        l.pixelBytes = 8;
        l.alpha = (color & PNG_COLOR_MASK_ALPHA) || trns;
        if (!(color & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        if (trns)
            png_set_expand(png); // the transparent color into an alpha channel
        else if (!l.alpha)
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
        if (kLittleEndian)
            png_set_swap(png);
    } else {
        l.rows = Rows::Rgba8;
        l.pixelBytes = 4;
        l.alpha = (color & PNG_COLOR_MASK_ALPHA) || trns;
        png_set_expand(png);
        if (color == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (!l.alpha)
            png_set_filler(png, 0xFF, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
        if (kLittleEndian)
            png_set_bgr(png);
        else
            png_set_swap_alpha(png);
    }
    return l;
}

// A decoded row as shown; src may be dst.
void showRow(const Layout& l, const uchar* src, QRgb* dst, qint64 width)
{
    switch (l.rows) {
    case Rows::Indexed:
        for (qint64 x = 0; x < width; ++x)
            dst[x] = l.table[src[x]];
        return;
    case Rows::Rgba8: {
        const auto* p = reinterpret_cast<const QRgb*>(src);
        if (l.alpha && l.premultiplied)
            std::transform(p, p + width, dst, [](QRgb c) { return qPremultiply(c); });
        else if (p != dst)
            std::copy_n(p, width, dst);
        return;
    }
    case Rows::Rgba16: {
        // As Qt converts 16-bit pictures: premultiplied at 16 bits, then rounded.
        const auto* p = reinterpret_cast<const quint16*>(src);
        for (qint64 x = 0; x < width; ++x, p += 4) {
            const QRgba64 c = QRgba64::fromRgba64(p[0], p[1], p[2], p[3]);
            dst[x] = (l.premultiplied ? c.premultiplied() : c).toArgb32();
        }
        return;
    }
    }
}

// What decodeInto leaves, in its caller's frame: the image, or null with the failure.
struct Decoded {
    QImage image;
    Failure failure;
    Layout layout;
    qint64 width = 0, height = 0, rowBytes = 0;
    bool interlaced = false;
    bool straight = false;   // 8-bit rows at full size, decoded into the image itself
    std::vector<uchar> held; // otherwise the decoded rows: one, or all of an interlaced picture
    std::optional<BlockRows> rows;
    qint64 shown = 0;    // rows shown so far
    qint64 showWork = 0; // what showing a row costs beyond decoding it
};

// Shows the decoded rows from out->shown up to upTo; false, the image dropped, when the meter
// stops it.
bool showRows(Decoded* out, WorkMeter& meter, qint64 upTo)
{
    // Made with the image, before the first row is decoded.
    BlockRows& rows = *out->rows; // NOLINT(bugprone-unchecked-optional-access)
    for (; out->shown < upTo; ++out->shown) {
        const qint64 y = out->shown;
        if (out->showWork > 0 && !meter.spend(out->showWork)) {
            out->image = QImage();
            out->failure = Failure::of(meter);
            return false;
        }
        const uchar* row = out->straight ? out->image.constScanLine(int(y)) : out->held.data() + (out->interlaced ? y * out->rowBytes : 0);
        showRow(out->layout, row, rows.row(y), out->width);
        rows.done(y);
    }
    return true;
}

// Kept apart from C++ objects with destructors, which a longjmp must not skip.
void decodeInto(Reader& r, QSize atLeast, qint64 budget, Alpha alpha, Decoded* out)
{
    png_structp png = r.png;
    png_infop info = r.info;
    WorkMeter& meter = *r.session.meter;
    if (setjmp(png_jmpbuf(png))) {
        if (r.session.tailCut) {
            showRows(out, meter, out->height);
            return;
        }
        out->image = QImage();
        out->failure = r.session.stopped ? Failure::of(meter)
            : r.session.outOfMemory
            ? Failure::noMemory()
            : Failure{QStringLiteral("damaged or truncated picture data (%1)").arg(QString::fromLatin1(r.session.message))};
        return;
    }
    start(r);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    const qint64 width = out->width, height = out->height;
    const qint64 k = BlockRows::factor(QSize(int(width), int(height)), atLeast);
    // A reduced picture's pixels are means of premultiplied ones, whatever is asked.
    out->layout = setUp(png, info, alpha == Alpha::Premultiplied || k > 1);
    const Layout& l = out->layout;
    const int passes = png_set_interlace_handling(png);
    out->interlaced = passes > 1;
    out->rowBytes = width * l.pixelBytes;
    const qint64 rowBytes = out->rowBytes;
    const qint64 outWidth = (width + k - 1) / k, outHeight = (height + k - 1) / k;
    // Interlaced passes need every row kept until the last one.
    out->straight = l.rows == Rows::Rgba8 && k == 1;
    const qint64 held = out->straight ? 0 : (out->interlaced ? height : 1) * rowBytes;
    // The image, the rows held, libpng's two rows and its inflate window, the block sums.
    const qint64 needed = outWidth * outHeight * 4 + held + 2 * rowBytes + (qint64(1) << 16) + BlockRows::bytesBeside(width, k);
    if (needed > budget) {
        const QString why = QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)");
        out->failure = Failure{why.arg((needed + (1 << 20) - 1) >> 20).arg(budget >> 20)};
        return;
    }
    // A row's bytes as the file codes them, and its pixels; libpng's interlaced passes go over
    // every row, each once a pass, and cost about a quarter more together.
    const qint64 codedWork =
        (width * png_get_bit_depth(png, info) * png_get_channels(png, info) / 8 + 1 + kPngRowBytesPerUnit - 1) / kPngRowBytesPerUnit;
    const qint64 pixelWork = (width + kPngPixelsPerUnit - 1) / kPngPixelsPerUnit;
    const qint64 callWork = out->interlaced ? codedWork * 5 / 4 / passes + 1 : codedWork + pixelWork;
    out->showWork = out->interlaced ? pixelWork : 0;
    // What is read can be no more than the rest of the file, nor much more than the rows hold.
    const qint64 reading = std::min(r.session.fileSize - r.stream.position(), height * (rowBytes + 1) + 4096);
    if (!meter.allows(height * (passes * callWork + out->showWork) + reading / kFileBytesPerUnit)) {
        out->failure = Failure::of(meter);
        return;
    }
    png_read_update_info(png, info);
    png_set_compression_buffer_size(png, kPngReadBytes);
    if (qint64(png_get_rowbytes(png, info)) != rowBytes)
        png_error(png, "rows of an unexpected length");
    const QImage::Format withAlpha = l.premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
    out->image = QImage(int(outWidth), int(outHeight), l.alpha ? withAlpha : QImage::Format_RGB32);
    if (out->image.isNull()) {
        out->failure = Failure{QStringLiteral("not enough memory for %1 x %2").arg(outWidth).arg(outHeight), DecodeStop::NoMemory};
        return;
    }
    out->held.resize(size_t(held));
    out->rows.emplace(out->image, width, height, k);
    r.session.interlaced = out->interlaced;
    r.session.height = png_uint_32(height);
    for (int pass = 0; pass < passes; ++pass) {
        for (qint64 y = 0; y < height; ++y) {
            if (!meter.spend(callWork)) {
                out->image = QImage();
                out->failure = Failure::of(meter);
                return;
            }
            r.session.lastRow = pass == passes - 1 && y == height - 1;
            png_read_row(
                png, out->straight ? out->image.scanLine(int(y)) : out->held.data() + (out->interlaced ? y * rowBytes : 0), nullptr);
            if (!out->interlaced && !showRows(out, meter, y + 1))
                return;
        }
    }
    // Anything after the picture data (the chunks that follow, the end) is never read.
    showRows(out, meter, height);
}

} // namespace

bool looksLikePng(const QByteArray& head) { return head.startsWith("\x89PNG\r\n\x1a\n"); }

Result<Header> readHeader(const PictureFile& file)
{
    Reader r(file, std::min(file.size(), kMaxHeaderBytes), nullptr);
    if (!r.png || !r.info)
        return Failure::noMemory();
    HeaderRead read;
    readHeaderInto(r, &read);
    if (!read.size.isValid())
        return Failure{QStringLiteral("unreadable PNG header (%1)").arg(read.why)};
    return Header{read.size, read.profile};
}

DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter& meter, Alpha alpha)
{
    Reader r(file, file.size(), &meter);
    if (!r.png || !r.info)
        return Failure::noMemory();
    Decoded out;
    decodeInto(r, atLeast, budget, alpha, &out);
    if (out.image.isNull())
        return std::move(out.failure);
    return std::move(out.image);
}

} // namespace fr::png
