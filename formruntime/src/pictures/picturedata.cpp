#include "picturedata.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>

#include "bmpcodec.h"
#include "jpegcodec.h"
#include "palettes.h"
#include "pixels.h"
#include "readermessages.h"

namespace fr {
namespace {

using namespace std::literals;

// Formats other than JPEG and BMP go through Qt's readers, some of which hold the whole file;
// such a file may be at most this long.
constexpr qint64 kMaxWholeFileBytes = qint64(64) << 20;

struct Signature {
    std::string_view magic;
    int at;
    const char* format; // Qt's name for its reader
    const char* name;   // as a warning says it
};

// Only formats that a file's first bytes tell for certain: a reader that guesses (TGA, WBMP)
// would take any file for a picture.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 0, "png", "PNG"},
    {"GIF87a", 0, "gif", "GIF"},
    {"GIF89a", 0, "gif", "GIF"},
    {"II*", 0, "tiff", "TIFF"},
    {"MM\0*"sv, 0, "tiff", "TIFF"},
    {"WEBP", 8, "webp", "WebP"},
    {"P1", 0, "pbm", "PBM"}, {"P4", 0, "pbm", "PBM"},
    {"P2", 0, "pgm", "PGM"}, {"P5", 0, "pgm", "PGM"},
    {"P3", 0, "ppm", "PPM"}, {"P6", 0, "ppm", "PPM"},
};

const Signature* signatureOf(const QByteArray& head)
{
    for (const Signature& s : kSignatures) {
        const QByteArray magic(s.magic.data(), qsizetype(s.magic.size()));
        if (head.mid(s.at, magic.size()) == magic && (s.at != 8 || head.startsWith("RIFF")))
            return &s;
    }
    return nullptr;
}

// The file as a device read where the reader asks, so that a header costs only its own bytes
// (a TIFF's directory may lie at the far end), or the bytes given in its place. A cancelled
// decode fails its next read, the one way to stop Qt's readers part way; unbuffered, so that
// the next read comes soon.
class FileDevice : public QIODevice {
public:
    explicit FileDevice(const PictureFile& file, QByteArray bytes = {}, WorkMeter* meter = nullptr)
        : m_file(file), m_bytes(std::move(bytes)), m_meter(meter)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.isNull() ? m_file.size() : m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_meter && m_meter->cancelled())
            return -1;
        if (m_bytes.isNull())
            return m_file.read(pos(), data, max);
        const qint64 n = std::max<qint64>(0, std::min(max, m_bytes.size() - pos()));
        std::memcpy(data, m_bytes.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const PictureFile& m_file;
    const QByteArray m_bytes;
    WorkMeter* m_meter;
};

// What Qt's reader for format is given in place of the file: the file whole with its short
// palettes filled out, for the formats that have palettes; null for the others, which read the
// file itself; nothing when the file cannot be read.
std::optional<QByteArray> filledOut(const PictureFile& file, const QByteArray& format, QString* why)
{
    if (format != "png" && format != "gif")
        return QByteArray();
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    if (file.read(0, bytes.data(), file.size()) != file.size()) {
        *why = QStringLiteral("cannot read the file");
        return std::nullopt;
    }
    if (format == "png")
        palettes::fillOutPng(bytes);
    else
        palettes::fillOutGif(bytes);
    return bytes;
}

// The size a Qt reader's header gives, for a format whose reader is installed, of a file it
// may hold whole.
std::optional<QSize> qtHeaderSize(const PictureFile& file, const Signature& s, QString* why)
{
    if (!QImageReader::supportedImageFormats().contains(s.format)) {
        *why = QStringLiteral("a %1 picture, and no reader for %1 is installed").arg(QLatin1String(s.name));
        return std::nullopt;
    }
    if (file.size() > kMaxWholeFileBytes) {
        *why = QStringLiteral("file too large for a %1 picture (%2 bytes, at most %3)")
                   .arg(QLatin1String(s.name)).arg(file.size()).arg(kMaxWholeFileBytes);
        return std::nullopt;
    }
    FileDevice device(file);
    const ReaderMessages messages(s.format);
    QImageReader reader(&device, s.format);
    const QSize size = reader.size();
    if (!size.isValid()) {
        *why = messages.explained(QStringLiteral("unreadable %1 header").arg(QLatin1String(s.name)));
        return std::nullopt;
    }
    return size;
}

// Whatever the format: a picture of some size, and of no more pixels than any frame could need.
bool sizeAllowed(QSize size, QString* why)
{
    if (size.isEmpty()) {
        *why = QStringLiteral("picture of no size");
        return false;
    }
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        *why = QStringLiteral("picture too large (%1 x %2)").arg(size.width()).arg(size.height());
        return false;
    }
    return true;
}

// What Qt's reader and the conversion after it take: the image in the format the reader
// names from the header (4 bytes a pixel where it names none), and a copy in 32 bits unless
// that format is converted in place.
qint64 qtDecodeBytes(QSize size, QImage::Format format)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const bool inPlace = format == QImage::Format_Invalid || format == QImage::Format_RGB32
                         || format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
    return (pixels * bits + 7) / 8 + (inPlace ? 0 : pixels * 4);
}

} // namespace

std::optional<PictureData> PictureData::read(const QString& file, std::string_view asWritten, QString* why)
{
    PictureData data;
    data.m_open = PictureFile::open(file, why);
    if (!data.m_open || !data.readStoredHeader(why) || !sizeAllowed(data.m_stored, why))
        return std::nullopt;
    data.m_path = file;
    data.m_asWritten = std::string(asWritten);
    data.m_size = pixels::turnsSideways(data.m_orientation) ? data.m_stored.transposed() : data.m_stored;
    return data;
}

bool PictureData::readStoredHeader(QString* why)
{
    const PictureFile& f = *m_open;
    const QByteArray head = f.head(64);
    if (jpeg::looksLikeJpeg(head)) {
        const std::optional<jpeg::Header> header = jpeg::readHeader(f, why);
        if (!header)
            return false;
        m_format = Format::Jpeg;
        m_stored = header->stored;
        m_orientation = header->orientation;
        return true;
    }
    if (bmp::looksLikeBmp(head)) {
        const std::optional<QSize> size = bmp::readHeader(f, why);
        if (!size)
            return false;
        m_format = Format::Bmp;
        m_stored = *size;
        return true;
    }
    if (const Signature* s = signatureOf(head)) {
        const std::optional<QSize> size = qtHeaderSize(f, *s, why);
        if (!size)
            return false;
        m_format = Format::Qt;
        m_qtFormat = s->format;
        m_stored = *size;
        return true;
    }
    *why = head.isEmpty() ? QStringLiteral("empty file") : QStringLiteral("not a picture of a format that is read");
    return false;
}

QImage PictureData::decodeWithQt(QString* why, WorkMeter& meter) const
{
    // Qt's readers count no work as they go: theirs is counted from the header.
    if (!meter.spend(qint64(m_stored.width()) * m_stored.height() / kQtPixelsPerUnit + m_open->size() / kFileBytesPerUnit)) {
        *why = meter.reason();
        return {};
    }
    std::optional<QByteArray> bytes = filledOut(*m_open, m_qtFormat, why);
    if (!bytes)
        return {};
    FileDevice device(*m_open, std::move(*bytes), &meter);
    const ReaderMessages messages(m_qtFormat);
    QImageReader reader(&device, m_qtFormat);
    reader.setAllocationLimit(int(kDecodeBudgetBytes >> 20));
    const auto tooLarge = [&](qint64 needed) {
        *why = QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)")
                   .arg((needed + (1 << 20) - 1) >> 20)
                   .arg(kDecodeBudgetBytes >> 20);
        return QImage();
    };
    // Refused before anything is decoded where the header tells enough.
    if (const qint64 needed = qtDecodeBytes(m_stored, reader.imageFormat()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    QImage image;
    // A failed read can leave a half-made image; it is never shown.
    if (!reader.read(&image) || image.size() != m_stored) {
        *why = meter.cancelled() ? meter.reason() : messages.explained(reader.errorString());
        return {};
    }
    if (const qint64 needed = qtDecodeBytes(image.size(), image.format()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    QImage shown = pixels::showable(std::move(image));
    if (shown.isNull()) {
        meter.runOutOfMemory();
        *why = QStringLiteral("not enough memory");
    }
    return shown;
}

QImage PictureData::decode(QSize atLeast, QString* why, WorkMeter& meter) const
{
    // The decoder scales the stored picture, which lies on its side when the tag turns it.
    const QSize stored = atLeast.isValid() && pixels::turnsSideways(m_orientation) ? atLeast.transposed() : atLeast;
    try {
        switch (m_format) {
        case Format::Jpeg: {
            const QImage image = jpeg::decode(*m_open, stored, kDecodeBudgetBytes, meter, why);
            // Turning upright takes a second copy, which the budget must hold too.
            if (m_orientation != 1 && !image.isNull() && 2 * image.sizeInBytes() > kDecodeBudgetBytes) {
                *why = QStringLiteral("picture too large to turn upright (%1 x %2)").arg(image.width()).arg(image.height());
                return {};
            }
            const QImage turned = pixels::upright(image, m_orientation);
            if (!image.isNull() && turned.isNull()) {
                meter.runOutOfMemory();
                *why = QStringLiteral("not enough memory");
            }
            return turned;
        }
        case Format::Bmp:
            // Every pixel of the file is read, also for a reduced picture; nothing else costs.
            if (!meter.spend(qint64(m_stored.width()) * m_stored.height() / kBmpPixelsPerUnit)) {
                *why = meter.reason();
                return {};
            }
            return bmp::decode(*m_open, stored, kDecodeBudgetBytes, meter.flag(), why);
        case Format::Qt:
            return decodeWithQt(why, meter);
        }
    } catch (const std::bad_alloc&) {
        meter.runOutOfMemory();
        *why = QStringLiteral("not enough memory");
    }
    return {};
}

namespace {

// The caller's meter, or one of the whole budget with no flag.
struct MeterOrOwn {
    explicit MeterOrOwn(WorkMeter* given) : meter(given ? *given : own) {}
    WorkMeter own;
    WorkMeter& meter;
};

} // namespace

QImage PictureData::decodeFull(QString* why, WorkMeter* meter) const { return decode(QSize(), why, MeterOrOwn(meter).meter); }

QImage PictureData::decodeFitting(QSize target, QString* why, WorkMeter* given) const
{
    MeterOrOwn meter(given);
    QImage image = decode(target, why, meter.meter);
    if (image.isNull() || image.size() == target)
        return image;
    try {
        image = pixels::scaled(image, target);
    } catch (const std::bad_alloc&) {
        image = QImage();
    }
    if (image.isNull()) {
        meter.meter.runOutOfMemory();
        *why = QStringLiteral("not enough memory");
    }
    return image;
}

void warnPicture(std::string_view path, const QString& why)
{
    std::cerr << "warning: cannot load picture \"" << path << "\": " << why.toStdString() << std::endl;
}

} // namespace fr
