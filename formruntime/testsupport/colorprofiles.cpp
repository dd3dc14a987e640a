/*
 * Builds ICC profiles in memory with lcms2, splices them into finished JPEG or PNG bytes, and
 * computes the pixels expected once a profile is applied. Profiles travel between these steps as
 * serialized bytes, so lcms2 handles stay inside the function that opens them. The embedding
 * functions work on a copy of the file and leave its other bytes as they were.
 */
#include "colorprofiles.h"

#include <lcms2.h>
#include <zlib.h>

#include "pngfiles.h"

namespace fr::test {
namespace {

// Takes ownership of profile and closes it. The first save, with a null buffer, only reports the
// size to allocate.
QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

QByteArray wideGamutProfile()
{
    cmsCIExyY white{};
    cmsWhitePointFromTemp(&white, 6504);
    // Primaries of a wide-gamut RGB space, beyond sRGB's in every direction.
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    // The three channels share one curve, so it is freed once, after the profile has been saved.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const QByteArray profile = saved(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

QByteArray greyProfile()
{
    cmsCIExyY white{};
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    const QByteArray profile = saved(cmsCreateGrayProfile(&white, curve));
    cmsFreeToneCurve(curve);
    return profile;
}

QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int pieceBytes)
{
    QByteArray segments;
    // Rounds up: 100000 bytes in pieces of 65519 make 2. An empty profile makes 0, and the JPEG
    // comes back unchanged. Number and count take one byte each, so pieceBytes must keep the count
    // within 255.
    const int pieces = int((profile.size() + pieceBytes - 1) / pieceBytes);
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = profile.mid(qsizetype(i) * pieceBytes, pieceBytes);
        // The segment length counts its own 2 bytes, the 12-byte identifier and the number and
        // count: 65519 + 16 = 65535, the most 16 bits hold.
        const int length = 2 + 12 + 2 + int(piece.size());
        segments += QByteArray("\xFF\xE2", 2) + char(length >> 8) + char(length & 0xFF) + QByteArray("ICC_PROFILE\0", 12) + char(i + 1)
            + char(pieces) + piece;
    }
    return QByteArray(jpeg).insert(2, segments);
}

QByteArray withPngProfile(const QByteArray& png, const QByteArray& profile)
{
    // Goes in as the buffer's capacity and comes out as the compressed length, hence the resize
    // afterwards.
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray compressed(qsizetype(size), Qt::Uninitialized);
    compress(
        reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()));
    compressed.resize(qsizetype(size));
    // Its name, a zero, the compression method (0, zlib), the compressed profile.
    const QByteArray chunk = pngChunk("iCCP", QByteArray("wide gamut\0\0", 12) + compressed);
    // Steps over IHDR's length, type and CRC (12 bytes) and its 13 data bytes; iCCP must come
    // before PLTE and IDAT.
    const qsizetype afterHeader = pngChunkAt(png, "IHDR") + 12 + 13;
    return QByteArray(png).insert(afterHeader, chunk);
}

QImage asEogShows(const QImage& picture, const QByteArray& profile)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage in = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Starts uninitialized, so the loop has to fill the alpha as well as the colors.
    QImage out(in.size(), in.format());
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE screen = cmsCreate_sRGBProfile();
    const cmsUInt32Number type = alpha ? TYPE_RGBA_8 : TYPE_RGB_8;
    cmsHTRANSFORM transform = cmsCreateTransform(source, type, screen, type, INTENT_PERCEPTUAL, 0);
    for (int y = 0; y < in.height(); ++y) {
        // Goes row by row because QImage pads rows to 4 bytes: 7 RGB888 pixels take 21 bytes,
        // stored as 24.
        cmsDoTransform(transform, in.constScanLine(y), out.scanLine(y), cmsUInt32Number(in.width()));
        if (alpha) // eog's transform leaves the alpha it writes as it was
            for (int x = 0; x < in.width(); ++x)
                out.scanLine(y)[4 * x + 3] = in.constScanLine(y)[4 * x + 3];
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(screen);
    cmsCloseProfile(source);
    return out.convertToFormat(QImage::Format_ARGB32);
}

} // namespace fr::test
