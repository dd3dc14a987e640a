#include "picturedata.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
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
// file itself.
Result<QByteArray> filledOut(const PictureFile& file, const QByteArray& format)
{
    if (format != "png" && format != "gif")
        return QByteArray();
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    if (file.read(0, bytes.data(), file.size()) != file.size())
        return Failure{QStringLiteral("cannot read the file")};
    if (format == "png")
        palettes::fillOutPng(bytes);
    else
        palettes::fillOutGif(bytes);
    return bytes;
}

// The size a Qt reader's header gives, for a format whose reader is installed, of a file it
// may hold whole.
Result<QSize> qtHeaderSize(const PictureFile& file, const Signature& s)
{
    if (!QImageReader::supportedImageFormats().contains(s.format))
        return Failure{QStringLiteral("a %1 picture, and no reader for %1 is installed").arg(QLatin1String(s.name))};
    if (file.size() > kMaxWholeFileBytes)
        return Failure{QStringLiteral("file too large for a %1 picture (%2 bytes, at most %3)")
                           .arg(QLatin1String(s.name)).arg(file.size()).arg(kMaxWholeFileBytes)};
    FileDevice device(file);
    const ReaderMessages messages(s.format);
    QImageReader reader(&device, s.format);
    const QSize size = reader.size();
    if (!size.isValid())
        return Failure{messages.explained(QStringLiteral("unreadable %1 header").arg(QLatin1String(s.name)))};
    return size;
}

// Whatever the format: a picture of some size, and of no more pixels than any frame could need.
Result<QSize> allowedSize(QSize size)
{
    if (size.isEmpty())
        return Failure{QStringLiteral("picture of no size")};
    if (qint64(size.width()) * size.height() > kMaxPixels)
        return Failure{QStringLiteral("picture too large (%1 x %2)").arg(size.width()).arg(size.height())};
    return size;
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

Result<PictureData> PictureData::read(const QString& file, std::string_view asWritten)
{
    Result<std::shared_ptr<const PictureFile>> open = PictureFile::open(file);
    if (!open)
        return std::move(open).failure();
    const Result<Stored> stored = readStored(**open);
    if (!stored)
        return stored.failure();
    if (const Result<QSize> size = allowedSize(stored->size); !size)
        return size.failure();
    PictureData data;
    data.m_open = std::move(*open);
    data.m_path = file;
    data.m_asWritten = std::string(asWritten);
    data.m_stored = *stored;
    data.m_size = pixels::turnsSideways(stored->orientation) ? stored->size.transposed() : stored->size;
    return data;
}

Result<PictureData::Stored> PictureData::readStored(const PictureFile& file)
{
    const QByteArray head = file.head(64);
    if (jpeg::looksLikeJpeg(head)) {
        const Result<jpeg::Header> header = jpeg::readHeader(file);
        if (!header)
            return header.failure();
        return Stored{Format::Jpeg, {}, header->stored, header->orientation};
    }
    if (bmp::looksLikeBmp(head)) {
        const Result<QSize> size = bmp::readHeader(file);
        if (!size)
            return size.failure();
        return Stored{Format::Bmp, {}, *size};
    }
    if (const Signature* s = signatureOf(head)) {
        const Result<QSize> size = qtHeaderSize(file, *s);
        if (!size)
            return size.failure();
        return Stored{Format::Qt, s->format, *size};
    }
    return Failure{head.isEmpty() ? QStringLiteral("empty file") : QStringLiteral("not a picture of a format that is read")};
}

DecodeResult PictureData::decodeWithQt(WorkMeter& meter) const
{
    const QSize size = m_stored.size;
    // Qt's readers count no work as they go: theirs is counted from the header.
    if (!meter.spend(qint64(size.width()) * size.height() / kQtPixelsPerUnit + m_open->size() / kFileBytesPerUnit))
        return Failure::of(meter);
    Result<QByteArray> bytes = filledOut(*m_open, m_stored.qtFormat);
    if (!bytes)
        return std::move(bytes).failure();
    FileDevice device(*m_open, std::move(*bytes), &meter);
    const ReaderMessages messages(m_stored.qtFormat);
    QImageReader reader(&device, m_stored.qtFormat);
    reader.setAllocationLimit(int(kDecodeBudgetBytes >> 20));
    const auto tooLarge = [](qint64 needed) {
        return Failure{QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)")
                           .arg((needed + (1 << 20) - 1) >> 20)
                           .arg(kDecodeBudgetBytes >> 20)};
    };
    // Refused before anything is decoded where the header tells enough.
    if (const qint64 needed = qtDecodeBytes(size, reader.imageFormat()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    QImage image;
    // A failed read can leave a half-made image; it is never shown.
    if (!reader.read(&image) || image.size() != size)
        return meter.cancelled() ? Failure::of(meter) : Failure{messages.explained(reader.errorString())};
    if (const qint64 needed = qtDecodeBytes(image.size(), image.format()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    QImage shown = pixels::showable(std::move(image));
    if (shown.isNull())
        return Failure::noMemory();
    return shown;
}

DecodeResult PictureData::decode(QSize atLeast, WorkMeter& meter) const
{
    // The decoder scales the stored picture, which lies on its side when the tag turns it.
    const int orientation = m_stored.orientation;
    const QSize stored = atLeast.isValid() && pixels::turnsSideways(orientation) ? atLeast.transposed() : atLeast;
    try {
        switch (m_stored.format) {
        case Format::Jpeg: {
            DecodeResult image = jpeg::decode(*m_open, stored, kDecodeBudgetBytes, meter);
            if (!image || orientation == 1)
                return image;
            // Turning upright takes a second copy, which the budget must hold too.
            if (2 * image->sizeInBytes() > kDecodeBudgetBytes)
                return Failure{QStringLiteral("picture too large to turn upright (%1 x %2)").arg(image->width()).arg(image->height())};
            QImage turned = pixels::upright(*image, orientation);
            if (turned.isNull())
                return Failure::noMemory();
            return turned;
        }
        case Format::Bmp:
            // Every pixel of the file is read, also for a reduced picture; nothing else costs.
            if (!meter.spend(qint64(m_stored.size.width()) * m_stored.size.height() / kBmpPixelsPerUnit))
                return Failure::of(meter);
            return bmp::decode(*m_open, stored, kDecodeBudgetBytes, meter.flag());
        case Format::Qt:
            return decodeWithQt(meter);
        }
    } catch (const std::bad_alloc&) {
        return Failure::noMemory();
    }
    return Failure{QStringLiteral("cannot be decoded")}; // no format is left out above
}

namespace {

// The caller's meter, or one of the whole budget with no flag.
struct MeterOrOwn {
    explicit MeterOrOwn(WorkMeter* given) : meter(given ? *given : own) {}
    WorkMeter own;
    WorkMeter& meter;
};

} // namespace

DecodeResult PictureData::decodeFull(WorkMeter* meter) const { return decode(QSize(), MeterOrOwn(meter).meter); }

DecodeResult PictureData::decodeFitting(QSize target, WorkMeter* meter) const
{
    DecodeResult image = decode(target, MeterOrOwn(meter).meter);
    if (!image || image->size() == target)
        return image;
    try {
        QImage fitted = pixels::scaled(*image, target);
        if (!fitted.isNull())
            return fitted;
    } catch (const std::bad_alloc&) {
    }
    return Failure::noMemory();
}

void warnPicture(std::string_view path, const QString& why)
{
    std::cerr << "warning: cannot load picture \"" << path << "\": " << why.toStdString() << std::endl;
}

} // namespace fr
