#include "pngfiles.h"

#include <QtEndian>

#include "pictures/palettes.h"

namespace fr::test {

QByteArray withClaimedPngSize(QByteArray png, int width, int height)
{
    // IHDR comes first, after the 8-byte signature: length, type, then width and height.
    constexpr qsizetype kType = 12, kData = 16, kDataBytes = 13;
    qToBigEndian(quint32(width), png.data() + kData);
    qToBigEndian(quint32(height), png.data() + kData + 4);
    const quint32 crc = palettes::pngCrc(QByteArrayView(png).sliced(kType, 4 + kDataBytes));
    qToBigEndian(crc, png.data() + kData + kDataBytes);
    return png;
}

} // namespace fr::test
