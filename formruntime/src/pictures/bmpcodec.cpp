// Interim: Qt's reader behind the decoder's interface, until our own decoder lands.
#include "bmpcodec.h"

#include <QBuffer>
#include <QImageReader>

#include "pixels.h"

namespace fr::bmp {

bool looksLikeBmp(const QByteArray& head) { return head.size() >= 26 && head.startsWith("BM"); }

static QByteArray whole(const PictureFile& file)
{
    QByteArray bytes(qsizetype(std::min<qint64>(file.size(), qint64(1) << 30)), Qt::Uninitialized);
    bytes.resize(qsizetype(std::max<qint64>(0, file.read(0, bytes.data(), bytes.size()))));
    return bytes;
}

std::optional<QSize> readHeader(const PictureFile& file, QString* why)
{
    QByteArray bytes = file.head(4096);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer, "bmp").size();
    if (!size.isValid()) {
        *why = QStringLiteral("unreadable BMP header");
        return std::nullopt;
    }
    return size;
}

QImage decode(const PictureFile& file, QSize, qint64, const CancelFlag*, QString* why)
{
    QByteArray bytes = whole(file);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (!reader.read(&image)) {
        *why = reader.errorString();
        return {};
    }
    return pixels::showable(image);
}

} // namespace fr::bmp
