#include "pictures/colorprofile.h"

#include <QSysInfo>
#include <lcms2.h>
#include <memory>
#include <vector>

namespace fr::profile {
namespace {

struct CloseProfile {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct DeleteTransform {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, CloseProfile>;
using Transform = std::unique_ptr<void, DeleteTransform>;

// The meter is looked at every so many rows.
constexpr int kRowsBetweenLooks = 64;

// lcms2 tells of a profile it cannot read through its log, which says nothing here: the
// picture then shows as if it had no profile, and the one warning line is for pictures that
// cannot be shown.
[[maybe_unused]] const bool kQuietLog = [] {
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    return true;
}();

} // namespace

bool toSrgb(QImage& image, const QByteArray& icc, WorkMeter& meter)
{
    if (icc.isEmpty() || image.isNull())
        return true;
    const Profile source(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return true;
    const Profile srgb(cmsCreate_sRGBProfile());
    // A QRgb as the bytes lie in memory.
    const cmsUInt32Number pixels = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;
    const Transform transform(cmsCreateTransform(source.get(), pixels, srgb.get(), pixels, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform)
        return true;
    if (!meter.spend(qint64(image.width()) * image.height() / kProfilePixelsPerUnit + 1))
        return false;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    const auto width = cmsUInt32Number(image.width());
    std::vector<QRgb> colors(premultiplied ? width : 0);
    for (int y = 0; y < image.height(); ++y) {
        if (y % kRowsBetweenLooks == 0 && y > 0 && !meter.goOn())
            return false;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (!premultiplied) {
            cmsDoTransform(transform.get(), row, row, width);
            continue;
        }
        for (cmsUInt32Number x = 0; x < width; ++x)
            colors[x] = qUnpremultiply(row[x]);
        cmsDoTransform(transform.get(), colors.data(), colors.data(), width);
        for (cmsUInt32Number x = 0; x < width; ++x)
            row[x] = qPremultiply(colors[x]);
    }
    return true;
}

} // namespace fr::profile
