#pragma once
#include <QImage>
#include <QSize>
#include <vector>

namespace fr {

// Where a decoder's rows go: straight into the image at full size, or through one row that is
// summed into blocks of k × k for a picture reduced by k, so that memory stays the reduced image
// plus a row and its sums whatever the picture's size. Pixels are premultiplied, so block means
// weigh each color by its opacity; an opaque picture's alpha stays 255.
class BlockRows {
public:
    // The factor a decode for atLeast reduces a picture of size by: the largest whole k >= 1
    // with ceil(width / k) >= atLeast.width() and ceil(height / k) >= atLeast.height(). A picture
    // smaller than atLeast stays at full size, a side of atLeast of 1 or less binds nothing, and k
    // never exceeds the larger side; an invalid atLeast gives 1.
    static qint64 factor(QSize size, QSize atLeast);
    // What the rows take beside the image, for a picture width pixels wide reduced by k.
    static qint64 bytesBeside(qint64 width, qint64 k);

    // image is ceil(width / k) x ceil(height / k), Format_RGB32 or Format_ARGB32_Premultiplied.
    BlockRows(QImage& image, qint64 width, qint64 height, qint64 k);

    // Where row y of the picture is written, width pixels.
    QRgb* row(qint64 y) { return m_k == 1 ? reinterpret_cast<QRgb*>(m_image.scanLine(int(y))) : m_row.data(); }
    // Row y is written; the rows of one block come one after another, in either order.
    void done(qint64 y);

private:
    template <bool Alpha>
    void sumRow();

    QImage& m_image;
    qint64 m_width, m_height, m_k, m_outWidth;
    bool m_alpha;
    std::vector<QRgb> m_row;
    std::vector<quint64> m_sums;
    qint64 m_rowsSummed = 0;
};

} // namespace fr
