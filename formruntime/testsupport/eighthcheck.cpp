/*
 * Decodes a JPEG through the runtime at an eighth of its size and, when the decoder reports the
 * reading made for an eighth, holds the result against libjpeg's. A file that cannot be opened or
 * read, is too large, or is decoded another way returns early with served false and no difference.
 */
#include "eighthcheck.h"

#include <QImage>

#include "decodedpictures.h"
#include "jpegfiles.h"
#include "pictures/jpegcodec.h"

namespace fr::test {

EighthCheck checkEighth(const QByteArray& jpeg, qint64 maxPixels)
{
    EighthCheck check;
    const PictureOnDisk picture(jpeg);
    if (!picture.isOpen() || !jpeg::looksLikeJpeg(jpeg.left(3)))
        return check;
    const Result<jpeg::Header> header = jpeg::readHeader(picture.file());
    // Widened before multiplying, as 65,535 x 65,535 overflows an int.
    if (!header || qint64(header->stored.width()) * header->stored.height() > maxPixels)
        return check;
    // Rounded up as libjpeg scales: 17 pixels give 3.
    const QSize eighth((header->stored.width() + 7) / 8, (header->stored.height() + 7) / 8);
    jpeg::Read read = jpeg::Read::Whole;
    WorkMeter meter;
    const DecodeResult decoded = jpeg::decode(picture.file(), eighth, kDecodeBudgetBytes, meter, &read);
    check.served = read == jpeg::Read::ForAnEighth;
    if (!check.served)
        return check;
    bool damaged = false;
    const QImage whole = libjpegDecode(jpeg, 1, &damaged);
    // A failed decode is reported first, because the last branch dereferences the result.
    if (!decoded)
        check.difference = QStringLiteral("read for an eighth, it failed: %1").arg(decoded.why());
    else if (whole.isNull())
        check.difference = QStringLiteral("read for an eighth, it shows what libjpeg refuses");
    else if (damaged)
        check.difference = QStringLiteral("read for an eighth, it shows what libjpeg finds damaged");
    else
        check.difference = pictureDifference(*decoded, whole);
    return check;
}

} // namespace fr::test
