#include "pixels.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace fr::pixels {
namespace {

// How one output pixel along an axis is made from the input: weights for the input pixels
// from `first` on, summing to 1.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Contribution> contributions(int from, int to)
{
    std::vector<Contribution> out(size_t(std::max(0, to)));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        Contribution& c = out[size_t(i)];
        if (to <= from) {
            // Shrinking: the mean over [i * step, (i + 1) * step).
            const double a = i * step, b = std::min(double(from), (i + 1) * step);
            c.first = int(std::floor(a));
            for (int j = c.first; j < from && j < b; ++j)
                c.weights.push_back(float((std::min(b, j + 1.0) - std::max(a, double(j))) / (b - a)));
        } else {
            // Growing: between the two nearest input pixel centres.
            const double x = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
            c.first = std::min(int(x), std::max(0, from - 2));
            const float f = float(x - c.first);
            c.weights = from > 1 ? std::vector<float>{1 - f, f} : std::vector<float>{1};
        }
    }
    return out;
}

uchar channel(float v) { return uchar(std::clamp(int(v + 0.5f), 0, 255)); }

} // namespace

QImage scaled(const QImage& src, QSize target)
{
    if (src.isNull() || target.isEmpty())
        return {};
    if (src.size() == target)
        return src;
    const int sw = src.width(), sh = src.height(), tw = target.width(), th = target.height();
    const std::vector<Contribution> across = contributions(sw, tw), down = contributions(sh, th);
    // Rows scaled across first, four float channels a pixel, then columns down.
    std::vector<float> rows(size_t(tw) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const uchar* in = src.constScanLine(y);
        float* out = rows.data() + size_t(y) * tw * 4;
        for (int x = 0; x < tw; ++x) {
            const Contribution& c = across[size_t(x)];
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const uchar* p = in + size_t(c.first + int(k)) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += p[ch] * c.weights[k];
            }
            std::copy(acc, acc + 4, out + size_t(x) * 4);
        }
    }
    QImage result(target, src.format());
    if (result.isNull())
        return {};
    for (int y = 0; y < th; ++y) {
        const Contribution& c = down[size_t(y)];
        uchar* out = result.scanLine(y);
        for (int x = 0; x < tw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const float* p = rows.data() + (size_t(c.first + int(k)) * tw + size_t(x)) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += p[ch] * c.weights[k];
            }
            for (int ch = 0; ch < 4; ++ch)
                out[size_t(x) * 4 + size_t(ch)] = channel(acc[ch]);
        }
    }
    return result;
}

bool turnsSideways(int orientation) { return orientation >= 5 && orientation <= 8; }

QImage upright(const QImage& src, int orientation)
{
    if (src.isNull() || orientation < 2 || orientation > 8)
        return src;
    const int w = src.width(), h = src.height();
    const bool sideways = turnsSideways(orientation);
    QImage result(sideways ? QSize(h, w) : QSize(w, h), src.format());
    if (result.isNull())
        return {};
    // For each upright pixel, the stored pixel it comes from.
    auto from = [&](int x, int y) -> QPoint {
        switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        default: return {w - 1 - y, x}; // 8
        }
    };
    for (int y = 0; y < result.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QPoint p = from(x, y);
            out[x] = reinterpret_cast<const QRgb*>(src.constScanLine(p.y()))[p.x()];
        }
    }
    return result;
}

QImage showable(const QImage& src)
{
    if (src.isNull())
        return {};
    const QImage::Format format = src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (src.format() == format)
        return src;
    QImage result(src.size(), format);
    if (result.isNull())
        return {};
    const int w = src.width();
    const QImage::Format in = src.format();
    if (in == QImage::Format_Indexed8 || in == QImage::Format_Mono || in == QImage::Format_MonoLSB) {
        // A full table: indices the file's palette does not reach read as black.
        QList<QRgb> table = src.colorTable();
        table.resize(256, qRgb(0, 0, 0));
        for (QRgb& c : table)
            c = format == QImage::Format_RGB32 ? (c | 0xFF000000u) : qPremultiply(c);
        for (int y = 0; y < src.height(); ++y) {
            const uchar* s = src.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int index = in == QImage::Format_Indexed8 ? s[x]
                                  : in == QImage::Format_Mono   ? (s[x >> 3] >> (7 - (x & 7))) & 1
                                                                : (s[x >> 3] >> (x & 7)) & 1;
                out[x] = table[index];
            }
        }
        return result;
    }
    // One row at a time: Qt converts a single row on the calling thread.
    for (int y = 0; y < src.height(); ++y) {
        const QImage row(src.constScanLine(y), w, 1, src.bytesPerLine(), in);
        const QImage converted = row.convertToFormat(format);
        if (converted.isNull())
            return {};
        std::copy_n(converted.constScanLine(0), size_t(w) * 4, result.scanLine(y));
    }
    return result;
}

} // namespace fr::pixels
