#include "pictures/pixels.h"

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

// The picture covers [start, end) of from's pixels, all of them but where a first or last pixel
// holds less than a whole one of it.
std::vector<Contribution> contributions(int from, int to, double start, double end)
{
    std::vector<Contribution> out(size_t(std::max(0, to)));
    if (start <= 0 && end >= from) {
        start = 0;
        end = from;
    }
    const double step = (end - start) / to;
    for (int i = 0; i < to; ++i) {
        Contribution& c = out[size_t(i)];
        if (to <= from) {
            // Shrinking: the mean over [i * step, (i + 1) * step) of the picture.
            const double a = start + i * step, b = std::min(end, start + (i + 1) * step);
            c.first = int(std::floor(a));
            for (int j = c.first; j < from && j < b; ++j)
                c.weights.push_back(float((std::min(b, std::min(end, j + 1.0)) - std::max(a, std::max(start, double(j)))) / (b - a)));
        } else {
            // Growing: between the two nearest input pixel centres. A decoder reduces a picture
            // only to what still covers the frame, so a picture grows only from whole pixels.
            const double x = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
            c.first = std::min(int(x), std::max(0, from - 2));
            const float f = float(x - c.first);
            c.weights = from > 1 ? std::vector<float>{1 - f, f} : std::vector<float>{1};
        }
    }
    return out;
}

// Adding a half and truncating rounds as lround does from 0 up, and the clamp takes what lies
// below; in the pixel loops it costs a fraction of lround.
uchar channel(float v) { return uchar(std::clamp(int(v + 0.5f), 0, 255)); } // NOLINT(bugprone-incorrect-roundings)

// One row scaled across into out (tw pixels, four float channels each), from four channels a
// pixel of bytes or of floats.
template <typename Channel>
void scaleAcross(const Channel* in, const std::vector<Contribution>& across, float* out)
{
    for (size_t x = 0; x < across.size(); ++x) {
        const Contribution& c = across[x];
        float acc[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const Channel* p = in + size_t(c.first + int(k)) * 4;
            for (int ch = 0; ch < 4; ++ch)
                acc[ch] += p[ch] * c.weights[k];
        }
        std::copy(acc, acc + 4, out + x * 4);
    }
}

void store(const float* in, size_t pixels, uchar* out)
{
    for (size_t i = 0; i < pixels * 4; ++i)
        out[i] = channel(in[i]);
}

size_t weightCount(const std::vector<Contribution>& axis)
{
    size_t n = 0;
    for (const Contribution& c : axis)
        n += c.weights.size();
    return n;
}

// Each output row: its source rows summed, then scaled across.
void downThenAcross(const QImage& src, const std::vector<Contribution>& across, const std::vector<Contribution>& down, QImage& result)
{
    const size_t sw = size_t(src.width()), tw = across.size();
    std::vector<float> row(sw * 4), scaledRow(tw * 4);
    for (size_t y = 0; y < down.size(); ++y) {
        const Contribution& c = down[y];
        std::fill(row.begin(), row.end(), 0.0f);
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const uchar* in = src.constScanLine(c.first + int(k));
            for (size_t i = 0; i < sw * 4; ++i)
                row[i] += float(in[i]) * c.weights[k];
        }
        scaleAcross(row.data(), across, scaledRow.data());
        store(scaledRow.data(), tw, result.scanLine(int(y)));
    }
}

// Each source row scaled across once, then added into the output rows it reaches.
void acrossThenDown(const QImage& src, const std::vector<Contribution>& across, const std::vector<Contribution>& down, QImage& result)
{
    const size_t sh = size_t(src.height()), tw = across.size(), th = down.size();
    std::vector<float> output(th * tw * 4, 0.0f), scaledRow(tw * 4);
    std::vector<std::vector<std::pair<size_t, float>>> reaches(sh);
    for (size_t y = 0; y < th; ++y)
        for (size_t k = 0; k < down[y].weights.size(); ++k)
            reaches[size_t(down[y].first) + k].emplace_back(y, down[y].weights[k]);
    for (size_t j = 0; j < sh; ++j) {
        if (reaches[j].empty())
            continue;
        scaleAcross(src.constScanLine(int(j)), across, scaledRow.data());
        for (const auto& [y, weight] : reaches[j]) {
            float* out = output.data() + y * tw * 4;
            for (size_t i = 0; i < tw * 4; ++i)
                out[i] += scaledRow[i] * weight;
        }
    }
    for (size_t y = 0; y < th; ++y)
        store(output.data() + y * tw * 4, tw, result.scanLine(int(y)));
}

} // namespace

QImage scaled(const QImage& src, QSize target, QRectF area)
{
    if (src.isNull() || target.isEmpty())
        return {};
    if (!area.isValid())
        area = QRectF(QPointF(0, 0), QSizeF(src.size()));
    if (src.size() == target && area == QRectF(QPointF(0, 0), QSizeF(src.size())))
        return src;
    // The loops read four bytes a pixel.
    if (src.format() != QImage::Format_RGB32 && src.format() != QImage::Format_ARGB32_Premultiplied) {
        const QImage four = showable(src);
        return four.isNull() ? QImage() : scaled(four, target, area);
    }
    const std::vector<Contribution> across = contributions(src.width(), target.width(), area.left(), area.right());
    const std::vector<Contribution> down = contributions(src.height(), target.height(), area.top(), area.bottom());
    QImage result(target, src.format());
    if (result.isNull())
        return {};
    // Both orders keep a row or the output in floats, never a whole intermediate picture; the
    // cheaper one is taken, so a picture far taller or wider than its frame costs no more than
    // its pixels.
    const double sw = src.width(), sh = src.height(), tw = target.width(), th = target.height();
    const double downWeights = double(weightCount(down)), acrossWeights = double(weightCount(across));
    if (downWeights * sw + th * acrossWeights <= sh * acrossWeights + downWeights * tw)
        downThenAcross(src, across, down, result);
    else
        acrossThenDown(src, across, down, result);
    return result;
}

bool turnsSideways(int orientation) { return orientation >= 5 && orientation <= 8; }

QRectF uprightArea(const QRectF& area, QSize stored, int orientation)
{
    const double w = stored.width(), h = stored.height();
    // Where a point of the stored image goes, as upright() moves the pixels.
    const auto to = [&](QPointF p) -> QPointF {
        switch (orientation) {
        case 2: return {w - p.x(), p.y()};
        case 3: return {w - p.x(), h - p.y()};
        case 4: return {p.x(), h - p.y()};
        case 5: return {p.y(), p.x()};
        case 6: return {h - p.y(), p.x()};
        case 7: return {h - p.y(), w - p.x()};
        case 8: return {p.y(), w - p.x()};
        default: return p;
        }
    };
    return QRectF(to(area.topLeft()), to(area.bottomRight())).normalized();
}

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

QImage showable(QImage src)
{
    if (src.isNull())
        return {};
    const QImage::Format format = src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (src.format() == format)
        return src;
    if (src.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < src.height(); ++y) {
            auto* p = reinterpret_cast<QRgb*>(src.scanLine(y));
            std::transform(p, p + src.width(), p, [](QRgb c) { return qPremultiply(c); });
        }
        src.reinterpretAsFormat(format);
        return src;
    }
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
                    : in == QImage::Format_Mono                 ? (s[x >> 3] >> (7 - (x & 7))) & 1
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
