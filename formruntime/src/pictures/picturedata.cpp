#include "picturedata.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include "jpegcodec.h"

namespace fr {
namespace {

// Larger headers are refused before anything is allocated for their pixels: 1 GiB at four
// bytes a pixel, beyond any photograph, and a frame never needs more.
constexpr qint64 kMaxPixels = qint64(1) << 28;
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

bool looksLikeBmp(const QByteArray& bytes) { return bytes.size() >= 26 && bytes.startsWith("BM"); }

// An uncompressed BMP shorter than its rows is cut off; Qt would show the part that is there.
bool bmpTruncated(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 offset = qFromLittleEndian<quint32>(b + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(b + 14);
    qint64 width = 0, height = 0, bits = 0, compression = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(b + 18);
        height = qFromLittleEndian<quint16>(b + 20);
        bits = qFromLittleEndian<quint16>(b + 24);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        width = qFromLittleEndian<qint32>(b + 18);
        height = qAbs(qint64(qFromLittleEndian<qint32>(b + 22)));
        bits = qFromLittleEndian<quint16>(b + 28);
        compression = qFromLittleEndian<quint32>(b + 30);
    } else {
        return false; // Qt's reader judges the rest
    }
    if (compression != 0 && compression != 3)
        return false;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return qint64(offset) + stride * height > bytes.size();
}

// Exif orientation 1..8 applied to a picture stored as the file holds it.
QImage upright(QImage image, int orientation)
{
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

bool turnsSideways(int orientation) { return orientation >= 5; }

} // namespace

std::optional<PictureData> PictureData::read(const QString& file, QString* why)
{
    const QFileInfo info(file);
    if (info.isDir()) {
        *why = QStringLiteral("is a folder");
        return std::nullopt;
    }
    if (info.size() > kMaxFileBytes) {
        *why = QStringLiteral("file too large (%1 bytes)").arg(info.size());
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return std::nullopt;
    }
    PictureData data;
    data.m_file = file;
    data.m_bytes = f.readAll();
    if (jpeg::looksLikeJpeg(data.m_bytes)) {
        const std::optional<jpeg::Header> header = jpeg::readHeader(data.m_bytes, why);
        if (!header)
            return std::nullopt;
        data.m_format = Format::Jpeg;
        data.m_stored = header->stored;
        data.m_orientation = header->orientation;
    } else if (looksLikeBmp(data.m_bytes)) {
        QBuffer buffer(&data.m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        data.m_format = Format::Bmp;
        data.m_stored = reader.size();
        if (!data.m_stored.isValid()) {
            *why = QStringLiteral("unreadable BMP header");
            return std::nullopt;
        }
    } else {
        *why = QStringLiteral("not a BMP or JPEG picture");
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
    if (data.m_format == Format::Bmp && bmpTruncated(data.m_bytes)) {
        *why = QStringLiteral("damaged or truncated picture data");
        return std::nullopt;
    }
    data.m_size = turnsSideways(data.m_orientation) ? size.transposed() : size;
    return data;
}

PictureData PictureData::withoutBytes() const
{
    PictureData kept = *this;
    kept.m_bytes = QByteArray();
    return kept;
}

QImage PictureData::decode(QSize atLeast, QString* why) const
{
    if (m_bytes.isEmpty()) {
        const std::optional<PictureData> again = read(m_file, why);
        return again ? again->decode(atLeast, why) : QImage();
    }
    QImage image;
    if (m_format == Format::Jpeg) {
        // The decoder scales the stored picture, which lies on its side when the tag turns it.
        const QSize stored = atLeast.isValid() && turnsSideways(m_orientation) ? atLeast.transposed() : atLeast;
        image = upright(jpeg::decode(m_bytes, stored, why), m_orientation);
    } else {
        QByteArray bytes = m_bytes; // shares, never copies
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
        if (!reader.read(&image))
            *why = reader.errorString();
    }
    return image;
}

QImage PictureData::decodeFull(QString* why) const { return decode(QSize(), why); }

QImage PictureData::decodeCovering(QSize target, QString* why) const { return decode(target, why); }

QImage PictureData::decodeFitting(QSize target, QString* why) const
{
    QImage image = decode(target, why);
    if (!image.isNull() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace fr
