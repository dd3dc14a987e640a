#include "pictures/blockrows.h"

#include <algorithm>

#include "pictures/budget.h"

namespace fr {
namespace {

// The largest k >= 1 with ceil(n / k) >= target: for target >= 2, ceil(n / k) >= target exactly
// when k < n / (target - 1), so k = floor((n - 1) / (target - 1)). A target of 1 or less holds
// for every k; the caller bounds it.
qint64 largestFactor(qint64 n, qint64 target)
{
    if (target <= 1)
        return kMaxPixels;
    return std::max<qint64>(1, (n - 1) / (target - 1));
}

} // namespace

qint64 BlockRows::factor(QSize size, QSize atLeast)
{
    if (!atLeast.isValid())
        return 1;
    // Beyond the larger side every factor gives one pixel.
    return std::min({largestFactor(size.width(), atLeast.width()), largestFactor(size.height(), atLeast.height()),
        qint64(std::max(size.width(), size.height()))});
}

qint64 BlockRows::bytesBeside(qint64 width, qint64 k) { return k > 1 ? width * 4 + (width + k - 1) / k * 4 * 8 : 0; }

BlockRows::BlockRows(QImage& image, qint64 width, qint64 height, qint64 k) // NOLINT(bugprone-easily-swappable-parameters)
    : m_image(image),
      m_width(width),
      m_height(height),
      m_k(k),
      m_outWidth(image.width()),
      m_alpha(image.format() == QImage::Format_ARGB32_Premultiplied)
{
    if (k > 1) {
        m_row.resize(size_t(m_width));
        m_sums.resize(size_t(m_outWidth) * 4);
    }
}

void BlockRows::done(qint64 y)
{
    if (m_k == 1)
        return;
    m_alpha ? sumRow<true>() : sumRow<false>();
    const qint64 block = y / m_k;
    const qint64 blockRows = std::min(m_k, m_height - block * m_k);
    if (++m_rowsSummed < blockRows)
        return;
    auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(int(block)));
    const quint64* s = m_sums.data();
    for (qint64 ox = 0; ox < m_outWidth; ++ox, s += 4) {
        const quint64 count = quint64(blockRows * (std::min(m_k, m_width - ox * m_k)));
        const auto mean = [&](int i) { return int((s[i] + count / 2) / count); };
        out[ox] = qRgba(mean(0), mean(1), mean(2), m_alpha ? mean(3) : 255);
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rowsSummed = 0;
}

// The row into the block sums; alpha only where there is any, which costs the time of a fourth
// channel.
template <bool Alpha>
void BlockRows::sumRow()
{
    const QRgb* p = m_row.data();
    quint64* s = m_sums.data();
    for (qint64 x = 0; x < m_width; s += 4) {
        const qint64 end = std::min(x + m_k, m_width);
        quint64 r = 0, g = 0, b = 0, a = 0;
        for (; x < end; ++x) {
            r += qRed(p[x]);
            g += qGreen(p[x]);
            b += qBlue(p[x]);
            if constexpr (Alpha)
                a += qAlpha(p[x]);
        }
        s[0] += r;
        s[1] += g;
        s[2] += b;
        s[3] += a;
    }
}

} // namespace fr
