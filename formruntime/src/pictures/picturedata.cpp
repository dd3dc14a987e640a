#include "pictures/picturedata.h"

#include <QColorSpace>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>

#include "pictures/blockrows.h"
#include "pictures/bmpcodec.h"
#include "pictures/colorprofile.h"
#include "pictures/decoderprocess.h"
#include "pictures/jpegcodec.h"
#include "pictures/palettes.h"
#include "pictures/pixels.h"
#include "pictures/pngcodec.h"
#include "pictures/qtwork.h"
#include "pictures/readermessages.h"

namespace fr {
namespace {

using namespace std::literals;

// The magic is a string_view because the big-endian TIFF mark has a zero byte inside, where a
// plain C string would end.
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
    {"P1", 0, "pbm", "PBM"},
    {"P4", 0, "pbm", "PBM"},
    {"P2", 0, "pgm", "PGM"},
    {"P5", 0, "pgm", "PGM"},
    {"P3", 0, "ppm", "PPM"},
    {"P6", 0, "ppm", "PPM"},
};

// The first matching entry, or null when none matches. In a head too short for an entry, mid()
// gives fewer bytes than the magic, so the comparison simply fails.
const Signature* signatureOf(const QByteArray& head)
{
    for (const Signature& s : kSignatures) {
        const QByteArray magic(s.magic.data(), qsizetype(s.magic.size()));
        // Only the WebP entry sits at offset 8, and its letters count only in a file that opens
        // with RIFF.
        if (head.mid(s.at, magic.size()) == magic && (s.at != 8 || head.startsWith("RIFF")))
            return &s;
    }
    return nullptr;
}

// The file as a device read where the reader asks, so that a header costs only its own bytes
// (a TIFF's directory may lie at the far end), with the changes given applied as it is read. A
// decode the meter stops (cancelled, or more time taken than it may) fails its next read, the
// one way to stop Qt's readers part way; unbuffered, so that the next read comes soon. Small
// reads (a reader that takes a character at a time) come from a window of a few KiB, the meter
// looked at as the window moves.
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
        const qint64 at = pos();
        if (max >= kWindow)
            return m_meter && !m_meter->goOn() ? -1 : readAt(at, data, max);
        qint64 done = 0;
        while (done < max && at + done < m_size) {
            if (at + done < m_windowAt || at + done >= m_windowAt + m_window.size()) {
                if (m_meter && !m_meter->goOn())
                    return done > 0 ? done : -1;
                m_window.resize(kWindow);
                const qint64 got = readAt(at + done, m_window.data(), kWindow);
                m_window.resize(qsizetype(std::max<qint64>(got, 0)));
                m_windowAt = at + done;
                if (got <= 0)
                    return done > 0 ? done : got;
            }
            const qint64 n = std::min(max - done, m_windowAt + m_window.size() - (at + done));
            std::memcpy(data + done, m_window.constData() + (at + done - m_windowAt), size_t(n));
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kWindow = 4096;

    qint64 readAt(qint64 at, char* data, qint64 max) const
    {
        qint64 done = 0;
        while (done < max && at + done < m_size) {
            const qint64 n = readPiece(at + done, data + done, max - done);
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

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
    QByteArray m_window;
    qint64 m_windowAt = 0;
};

// The size a Qt reader's header gives, for a format whose reader is installed, of a file it
// may hold whole.
Result<QSize> qtHeaderSize(const PictureFile& file, const Signature& s)
{
    if (!QImageReader::supportedImageFormats().contains(s.format))
        return Failure{QStringLiteral("a %1 picture, and no reader for %1 is installed").arg(QLatin1String(s.name))};
    if (file.size() > kMaxWholeFileBytes) {
        const QString why = QStringLiteral("file too large for a %1 picture (%2 bytes, at most %3)");
        return Failure{why.arg(QLatin1String(s.name)).arg(file.size()).arg(kMaxWholeFileBytes)};
    }
    if (const Result<bool> fits = qtwork::headerFits(file, s.format); !fits)
        return Failure{QStringLiteral("unreadable %1 header (%2)").arg(QLatin1String(s.name), fits.why())};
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
    const bool inPlace = format == QImage::Format_Invalid || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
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
        return Stored{Format::Jpeg, {}, header->stored, header->orientation, header->profile};
    }
    if (bmp::looksLikeBmp(head)) {
        const Result<QSize> size = bmp::readHeader(file);
        if (!size)
            return size.failure();
        return Stored{Format::Bmp, {}, *size};
    }
    if (png::looksLikePng(head)) {
        const Result<png::Header> header = png::readHeader(file);
        if (!header)
            return header.failure();
        return Stored{Format::Png, {}, header->size, 1, header->profile};
    }
    if (const Signature* s = signatureOf(head)) {
        const Result<QSize> size = qtHeaderSize(file, *s);
        if (!size)
            return size.failure();
        return Stored{Format::Qt, s->format, *size};
    }
    return Failure{head.isEmpty() ? QStringLiteral("empty file") : QStringLiteral("not a picture of a format that is read")};
}

DecodeResult PictureData::decodeWithQt(WorkMeter& meter, QByteArray* profile) const
{
    const QSize size = m_stored.size;
    // Qt's readers count no work as they go: theirs is counted before they read (qtwork.h).
    Result<qtwork::Reading> reading = qtwork::reading(*m_open, m_stored.qtFormat, size, meter);
    if (!reading)
        return std::move(reading).failure();
    if (!meter.spend(reading->work))
        return Failure::of(meter);
    FileDevice device(*m_open, std::move(reading->splices), &meter);
    const ReaderMessages messages(m_stored.qtFormat);
    QImageReader reader(&device, m_stored.qtFormat);
    reader.setAllocationLimit(int(kDecodeBudgetBytes >> 20));
    const auto tooLarge = [](qint64 needed) {
        const QString why = QStringLiteral("picture too large to decode (%1 MiB needed, at most %2 MiB)");
        return Failure{why.arg((needed + (1 << 20) - 1) >> 20).arg(kDecodeBudgetBytes >> 20)};
    };
    // Refused before anything is decoded where the header tells enough.
    if (const qint64 needed = qtDecodeBytes(size, reader.imageFormat()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    QImage image;
    // A failed read can leave a half-made image; it is never shown.
    if (!reader.read(&image) || image.size() != size)
        return meter.stopped() ? Failure::of(meter) : Failure{messages.explained(reader.errorString())};
    if (const qint64 needed = qtDecodeBytes(image.size(), image.format()); needed > kDecodeBudgetBytes)
        return tooLarge(needed);
    // As far as Qt's reader reads the file's profile (TIFF's and WebP's, of RGB colors).
    *profile = image.colorSpace().iccProfile();
    QImage shown = pixels::showable(std::move(image));
    if (shown.isNull())
        return Failure::noMemory();
    return shown;
}

DecodeResult PictureData::decode(QSize atLeast, WorkMeter& meter, QRectF* area) const
{
    // The decoder scales the stored picture, which lies on its side when the tag turns it.
    const int orientation = m_stored.orientation;
    const QSize stored = atLeast.isValid() && pixels::turnsSideways(orientation) ? atLeast.transposed() : atLeast;
    try {
        QByteArray profile = m_stored.profile;
        double factor = 1;
        DecodeResult image = decodeStored(stored, meter, &profile, &factor);
        // Every format's pixels meet here: their color profile applied, then turned upright.
        if (!image)
            return image;
        // The stored picture reduced by the decoder's factor, as it reaches into the reduced
        // image, from its top left.
        if (area)
            *area = QRectF(0, 0, m_stored.size.width() / factor, m_stored.size.height() / factor);
        if (!profile::toSrgb(*image, profile, meter))
            return Failure::of(meter);
        if (image->format() == QImage::Format_ARGB32)
            *image = pixels::showable(std::move(*image)); // premultiplied in place
        if (orientation == 1)
            return image;
        if (area)
            *area = pixels::uprightArea(*area, image->size(), orientation);
        // Turning upright takes a second copy, which the budget must hold too.
        if (2 * image->sizeInBytes() > kDecodeBudgetBytes)
            return Failure{QStringLiteral("picture too large to turn upright (%1 x %2)").arg(image->width()).arg(image->height())};
        QImage turned = pixels::upright(*image, orientation);
        if (turned.isNull())
            return Failure::noMemory();
        return turned;
    } catch (const std::bad_alloc&) {
        return Failure::noMemory();
    }
}

DecodeResult PictureData::decodeStored(QSize stored, WorkMeter& meter, QByteArray* profile, double* factor) const
{
    switch (m_stored.format) {
    case Format::Jpeg: {
        int eighths = 8;
        DecodeResult image = jpeg::decode(*m_open, stored, kDecodeBudgetBytes, meter, nullptr, &eighths);
        *factor = 8.0 / eighths;
        return image;
    }
    case Format::Bmp:
        // Every pixel of the file is read, also for a reduced picture; nothing else costs.
        if (!meter.spend(qint64(m_stored.size.width()) * m_stored.size.height() / kBmpPixelsPerUnit))
            return Failure::of(meter);
        *factor = double(BlockRows::factor(m_stored.size, stored));
        return bmp::decode(*m_open, stored, kDecodeBudgetBytes, &meter);
    case Format::Png:
        *factor = double(BlockRows::factor(m_stored.size, stored));
        // With a profile, the colors as the file holds them, converted before they are premultiplied.
        return png::decode(
            *m_open, stored, kDecodeBudgetBytes, meter, profile->isEmpty() ? png::Alpha::Premultiplied : png::Alpha::Straight);
    case Format::Qt: return decodeWithQt(meter, profile);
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

DecodeResult PictureData::decodeFull(WorkMeter* meter) const { return decodeInDecoder(*this, QSize(), MeterOrOwn(meter).meter); }

DecodeResult PictureData::decodeFitting(QSize target, WorkMeter* meter) const
{
    return decodeInDecoder(*this, target, MeterOrOwn(meter).meter);
}

DecodeResult PictureData::decodeFullHere(WorkMeter* meter) const { return decode(QSize(), MeterOrOwn(meter).meter); }

DecodeResult PictureData::decodeFittingHere(QSize target, WorkMeter* meter) const
{
    QRectF area;
    DecodeResult image = decode(target, MeterOrOwn(meter).meter, &area);
    if (!image || (image->size() == target && area == QRectF(QPointF(0, 0), QSizeF(target))))
        return image;
    try {
        QImage fitted = pixels::scaled(*image, target, area);
        if (fitted.isNull())
            return Failure::noMemory();
        return fitted;
    } catch (const std::bad_alloc&) {
        return Failure::noMemory();
    }
}

QString warnPicture(std::string_view path, const QString& why)
{
    // Standard error gets the path's bytes as they are.
    const std::string words = "cannot load picture \"" + std::string(path) + "\": " + why.toStdString();
    std::cerr << "warning: " << words << '\n';
    return QString::fromStdString(words);
}

} // namespace fr
