#pragma once
#include <QtGlobal>
#include <array>

// A Huffman table of a progressive JPEG as a DHT segment defines it, with the tables that decode
// it, for the eighth-scale reading (eighthscalesource.h).

namespace fr::jpeg::eighth {

// The decoding tables are libjpeg's (jpeg_make_d_derived_tbl), which refuses the same tables.
struct HuffmanTable {
    std::array<quint8, 17> bits{};
    std::array<quint8, 256> values{};
    // Codes of up to kFast bits at once: length << 8 | symbol, 0 for a longer code.
    static constexpr int kFast = 9;
    std::array<quint16, 1 << kFast> fast{};
    // An AC symbol with the bits of its value, where both take up to kFastAc bits at once:
    // value << 16 | size << 9 | run << 5 | the bits both take; 0 for a longer one.
    static constexpr int kFastAc = 10;
    std::array<quint32, 1 << kFastAc> fastAc{};
    std::array<qint32, 18> maxcode{};
    std::array<qint32, 18> valoffset{};
    bool validAc = false, validDc = false;

    // The decoding tables from bits and values, and whether libjpeg takes them for AC or DC.
    void derive();
};

} // namespace fr::jpeg::eighth
