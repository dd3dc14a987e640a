#pragma once
#include <QtGlobal>
#include <algorithm>
#include <vector>

// For the eighth-scale reading (eighthscalesource.h), one component's blocks of the row of MCUs
// being made: its DC terms alone, or all 64 terms of each block where libjpeg's transform at an
// eighth reads more; and which AC terms are not zero, by zigzag place, of each block and of any
// in each block row, so that a run of blocks with nothing to refine costs next to nothing.

namespace fr::jpeg::eighth {

struct RowPlane {
    int stride = 1, across = 0, rows = 1;
    std::vector<qint16> terms;
    std::vector<quint64> nonzero, rowNonzero;

    void reset(int strideOf, int acrossOf, int rowsOf) // NOLINT(bugprone-easily-swappable-parameters)
    {
        stride = strideOf;
        across = acrossOf;
        rows = rowsOf;
        terms.assign(size_t(across) * size_t(rows) * size_t(stride), 0);
        nonzero.assign(size_t(across) * size_t(rows), 0);
        rowNonzero.assign(size_t(rows), 0);
    }
    void clear()
    {
        std::fill(terms.begin(), terms.end(), qint16(0));
        std::fill(nonzero.begin(), nonzero.end(), 0);
        std::fill(rowNonzero.begin(), rowNonzero.end(), 0);
    }
    size_t index(int row, int x) const { return size_t(row) * size_t(across) + size_t(x); }
    qint16* block(int row, int x) { return terms.data() + index(row, x) * size_t(stride); }
    const qint16* block(int row, int x) const { return terms.data() + index(row, x) * size_t(stride); }
};

} // namespace fr::jpeg::eighth
