#include "qtfiles.h"

#include <QBuffer>

namespace fr::test {

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QByteArray twoFrameGif()
{
    // Header, a two-entry color table (red, blue), a loop extension, then two frames whose
    // one pixel takes entry 0 and entry 1 (LZW codes clear, index, end in three bits).
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0x21, 0xFF, 11, 'N',
        'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0, 0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2,
        2, 0x44, 0x01, 0, 0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

} // namespace fr::test
