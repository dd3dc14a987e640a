/*
 * Reads a BMP or JPEG file into memory and checks its header; pixels are decoded from the kept
 * bytes on each request, so the file is not opened again. The size reported and the images
 * returned are both upright, with any rotation tag applied.
 */
#include "picturedata.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace fr {
namespace {

// Larger headers are refused before anything is allocated: a frame never needs more.
constexpr qint64 kMaxPixels = qint64(1) << 28;

} // namespace

std::optional<PictureData> PictureData::read(const QString& file, QString* why)
{
    if (QFileInfo(file).isDir()) {
        *why = QStringLiteral("is a folder");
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
    QBuffer buffer(&data.m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The content decides the format, so a file with the wrong extension still loads.
    reader.setDecideFormatFromContent(true);
    data.m_format = reader.format();
    if (data.m_format != "bmp" && data.m_format != "jpeg") {
        *why = QStringLiteral("not a BMP or JPEG picture");
        return std::nullopt;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        *why = QStringLiteral("unreadable picture header");
        return std::nullopt;
    }
    // Widened before multiplying: 65536 x 65536 would overflow an int. Exactly 16384 x 16384,
    // which is 2^28, still passes.
    if (qint64(size.width()) * size.height() > kMaxPixels) {
        *why = QStringLiteral("picture too large (%1 x %2)").arg(size.width()).arg(size.height());
        return std::nullopt;
    }
    // The Rotate90 bit is also set in the 270-degree and mirrored quarter turns, so a stored 4000
    // x 3000 is reported as 3000 x 4000 for each of them.
    data.m_size = (reader.transformation() & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
    return data;
}

QImage PictureData::decode(QSize decodeSize) const
{
    QByteArray bytes = m_bytes; // shares, never copies
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, m_format);
    reader.setAutoTransform(true);
    if (decodeSize.isValid()) {
        // The decoder scales the stored picture, which lies on its side when the tag turns it.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // Scaling comes before the turn: for a target of 300 x 400 a turned picture is scaled to
        // 400 x 300.
        reader.setScaledSize(turned ? decodeSize.transposed() : decodeSize);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage PictureData::decodeFull() const
{
    // A default QSize is invalid, which skips the scaling.
    return decode(QSize());
}

QImage PictureData::decodeFitting(QSize target) const
{
    QImage image = decode(target);
    // Corrects any size the decoder did not meet exactly; a failed decode stays null.
    if (!image.isNull() && image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace fr
