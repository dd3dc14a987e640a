/*
 * Puts picture bytes into a temporary file and opens it through PictureFile, checks two decoded
 * images against each other pixel by pixel, and averages blocks of pixels to give a reference for
 * reduced decodes. The three are independent: a failed open leaves the file pointer null, and the
 * comparison stops at its first mismatch and describes it.
 */
#include "decodedpictures.h"

#include <QFile>
#include <algorithm>

namespace fr::test {

PictureOnDisk::PictureOnDisk(const QByteArray& bytes)
{
    QFile f(path());
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    // Closing flushes the buffered bytes, so the open below reads the whole file.
    f.close();
    Result<std::shared_ptr<const PictureFile>> opened = PictureFile::open(path());
    if (opened)
        m_file = std::move(*opened);
}

QString pictureDifference(const QImage& got, const QImage& want)
{
    if (got.format() != want.format())
        return QStringLiteral("format %1, not %2").arg(int(got.format())).arg(int(want.format()));
    if (got.size() != want.size())
        return QStringLiteral("size %1 x %2, not %3 x %4").arg(got.width()).arg(got.height()).arg(want.width()).arg(want.height());
    // pixel() would undo premultiplication and could hide a difference in the stored words, so
    // 32-bit rows are read raw.
    const bool words = got.depth() == 32;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb g = words ? reinterpret_cast<const QRgb*>(got.constScanLine(y))[x] : got.pixel(x, y);
            const QRgb w = words ? reinterpret_cast<const QRgb*>(want.constScanLine(y))[x] : want.pixel(x, y);
            if (g != w)
                return QStringLiteral("pixel (%1, %2) is %3, not %4")
                    .arg(x)
                    .arg(y)
                    .arg(g, 8, 16, QLatin1Char('0'))
                    .arg(w, 8, 16, QLatin1Char('0'));
        }
    return {};
}

QImage blockMeans(const QImage& source, int k)
{
    // Rounded up, so every block holds at least one pixel: width 10 with k 4 gives 3 columns, the
    // last averaging 2.
    QImage out((source.width() + k - 1) / k, (source.height() + k - 1) / k, source.format());
    for (int by = 0; by < out.height(); ++by)
        for (int bx = 0; bx < out.width(); ++bx) {
            qint64 sum[4] = {}, n = 0;
            for (int y = by * k; y < std::min(source.height(), by * k + k); ++y)
                for (int x = bx * k; x < std::min(source.width(), bx * k + k); ++x, ++n) {
                    // Reads whole words, so the source must be a 32-bit picture.
                    const QRgb c = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
                    sum[0] += qRed(c);
                    sum[1] += qGreen(c);
                    sum[2] += qBlue(c);
                    sum[3] += qAlpha(c);
                }
            const auto mean = [&](int i) { return int((sum[i] + n / 2) / n); };
            reinterpret_cast<QRgb*>(out.scanLine(by))[bx] = qRgba(mean(0), mean(1), mean(2), mean(3));
        }
    return out;
}

} // namespace fr::test
