#include "picturedata.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "bmpcodec.h"
#include "jpegcodec.h"
#include "palettes.h"
#include "pixels.h"
#include "pngcodec.h"
#include "readermessages.h"

namespace fr {
namespace {

using namespace std::literals;

// Formats other than JPEG, BMP and PNG go through Qt's readers, some of which hold the whole file;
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
// (a TIFF's directory may lie at the far end), with the changes given applied as it is read. A
// cancelled decode fails its next read, the one way to stop Qt's readers part way; unbuffered, so
// that the next read comes soon.
class FileDevice : public QIODevice {
public:
    explicit FileDevice(const PictureFile& file, std::vector<palettes::Splice> splices = {}, WorkMeter* meter = nullptr)
        : m_file(file), m_splices(std::move(splices)), m_meter(meter), m_size(file.size())
    {
        for (const palettes::Splice& s : m_splices)
            m_size += s.inserted.size() - s.removed;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_meter && m_meter->cancelled())
            return -1;
        qint64 done = 0;
        while (done < max && pos() + done < m_size) {
            const qint64 n = readPiece(pos() + done, data + done, max - done);
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // From `at` as the reader counts, up to n bytes of one piece: the file between two changes,
    // or a change's own bytes.
    qint64 readPiece(qint64 at, char* data, qint64 n) const
    {
        qint64 shift = 0; // how far the reader's offsets run ahead of the file's before a change
        for (const palettes::Splice& s : m_splices) {
            const qint64 from = s.at + shift;
            if (at < from)
                return m_file.read(at - shift, data, std::min(n, from - at));
            if (at < from + s.inserted.size()) {
                const qint64 k = std::min(n, from + s.inserted.size() - at);
                std::memcpy(data, s.inserted.constData() + (at - from), size_t(k));
                return k;
            }
            shift += s.inserted.size() - s.removed;
        }
        return m_file.read(at - shift, data, n);
    }

    const PictureFile& m_file;
    const std::vector<palettes::Splice> m_splices;
    WorkMeter* m_meter;
    qint64 m_size;
};

// What Qt's reader for format is to read in place of the file as it stands: a GIF's short
// colour tables filled out (the runtime's own PNG decoder keeps the rule itself).
std::vector<palettes::Splice> filledOut(const PictureFile& file, const QByteArray& format)
{
    const palettes::ReadAt read = [&file](qint64 at, char* data, qint64 n) { return file.read(at, data, n); };
    if (format == "gif")
        return palettes::fillOutGif(read, file.size());
    return {};
}

QSize qtHeaderSize(const PictureFile& file, const Signature& s, QString* why)
{
    FileDevice device(file);
    const ReaderMessages messages(s.format);
    QImageReader reader(&device, s.format);
    const QSize size = reader.size();
    if (!size.isValid())
        *why = messages.explained(QStringLiteral("unreadable %1 header").arg(QLatin1String(s.name)));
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

std::optional<PictureData> PictureData::read(const QString& file, std::string_view asWritten, QString* why)
{
    PictureData data;
    data.m_open = PictureFile::open(file, why);
    if (!data.m_open)
        return std::nullopt;
    data.m_path = file;
    data.m_asWritten = std::string(asWritten);
    const PictureFile& f = *data.m_open;
    const QByteArray head = f.head(64);
    if (jpeg::looksLikeJpeg(head)) {
        const std::optional<jpeg::Header> header = jpeg::readHeader(f, why);
        if (!header)
            return std::nullopt;
        data.m_format = Format::Jpeg;
        data.m_stored = header->stored;
        data.m_orientation = header->orientation;
    } else if (bmp::looksLikeBmp(head)) {
        const std::optional<QSize> size = bmp::readHeader(f, why);
        if (!size)
            return std::nullopt;
        data.m_format = Format::Bmp;
        data.m_stored = *size;
    } else if (png::looksLikePng(head)) {
        const std::optional<QSize> size = png::readHeader(f, why);
        if (!size)
            return std::nullopt;
        data.m_format = Format::Png;
        data.m_stored = *size;
    } else if (const Signature* s = signatureOf(head)) {
        if (!QImageReader::supportedImageFormats().contains(s->format)) {
            *why = QStringLiteral("a %1 picture, and no reader for %1 is installed").arg(QLatin1String(s->name));
            return std::nullopt;
        }
        if (f.size() > kMaxWholeFileBytes) {
            *why = QStringLiteral("file too large for a %1 picture (%2 bytes, at most %3)")
                       .arg(QLatin1String(s->name)).arg(f.size()).arg(kMaxWholeFileBytes);
            return std::nullopt;
        }
        data.m_format = Format::Qt;
        data.m_qtFormat = s->format;
        data.m_stored = qtHeaderSize(f, *s, why);
        if (!data.m_stored.isValid())
            return std::nullopt;
    } else {
        *why = head.isEmpty() ? QStringLiteral("empty file") : QStringLiteral("not a picture of a format that is read");
        return std::nullopt;
    }
    const QSize size = data.m_stored;
    if (size.isEmpty()) {
        *why = QStringLiteral("picture of no size");
        return std::nullopt;
    }
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        *why = QStringLiteral("picture too large (%1 x %2)").arg(size.width()).arg(size.height());
        return std::nullopt;
    }
    data.m_size = pixels::turnsSideways(data.m_orientation) ? size.transposed() : size;
    return data;
}

QImage PictureData::decodeWithQt(QString* why, WorkMeter& meter) const
{
    // Qt's readers count no work as they go: theirs is counted from the header.
    if (!meter.spend(qint64(m_stored.width()) * m_stored.height() / kQtPixelsPerUnit + m_open->size() / kFileBytesPerUnit)) {
        *why = meter.reason();
        return {};
    }
    FileDevice device(*m_open, filledOut(*m_open, m_qtFormat), &meter);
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
        case Format::Png:
            return png::decode(*m_open, stored, kDecodeBudgetBytes, meter, why);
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

QImage PictureData::decodeCovering(QSize target, QString* why, WorkMeter* meter) const
{
    return decode(target, why, MeterOrOwn(meter).meter);
}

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

} // namespace fr
