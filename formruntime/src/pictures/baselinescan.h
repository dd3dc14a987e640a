#pragma once
#include <QtGlobal>
#include <vector>

#include "pictures/progressivefile.h"

// The baseline scan that the eighth-scale reading (eighthscalesource.h) hands libjpeg: a header
// of the progressive file's frame and tables, Huffman tables of our own that its scan names;
// the scan's MCUs go to libjpeg as blocks, not as coded data.

namespace fr::jpeg::eighth {

class BaselineScan {
public:
    // The bytes from the start marker to the scan's header of a file of this frame: its color
    // segments, each component's own quantization table as it stood at the component's first
    // scan, the frame, our Huffman tables and one scan of every component.
    void makeHeader(const ProgressiveFile& f);
    const std::vector<quint8>& header() const { return m_header; }

private:
    std::vector<quint8> m_header;
};

} // namespace fr::jpeg::eighth
