/*
 * Makes JPEG files for tests, through libjpeg or byte by byte, and decodes them with libjpeg as a
 * reference. jpegFile turns options into a file by way of MemoryCompressor, and progressiveVariety
 * feeds it random options; other functions re-encode existing coefficients, or patch the bytes of
 * a finished file. A libjpeg error while writing or recoding aborts the program, whereas one in
 * LibjpegReader jumps back and leaves a null image.
 */
#include "jpegfiles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace fr::test {
namespace {

// An Exif APP1 body whose first IFD holds only the orientation tag.
std::vector<JOCTET> exifOrientation(int orientation, bool bigEndian)
{
    std::vector<JOCTET> b = {'E', 'x', 'i', 'f', 0, 0};
    // Writes in the byte order asked for: 0x0112 becomes 01 12 big-endian and 12 01 little-endian.
    auto put16 = [&](unsigned v) {
        b.push_back(JOCTET(bigEndian ? v >> 8 : v & 0xFF));
        b.push_back(JOCTET(bigEndian ? v & 0xFF : v >> 8));
    };
    // The halves swap as well as the bytes, so 8 becomes 00 00 00 08 or 08 00 00 00.
    auto put32 = [&](quint32 v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);      // IFD0 right after the TIFF header
    put16(1);      // one entry
    put16(0x0112); // orientation
    put16(3);      // SHORT
    put32(1);
    put16(unsigned(orientation));
    put16(0); // the value is left-justified in its four bytes
    put32(0); // no next IFD
    return b;
}

// libjpeg does not expect error_exit to return, so this must end the program once the message is
// out.
void failed(j_common_ptr info)
{
    // Options that libjpeg refuses are a mistake in the test that asked for them.
    (*info->err->output_message)(info);
    std::abort();
}

// Spectral terms ss to se, with ah the bit position sent before (0 for a first scan) and al the
// one sent now. libjpeg's scan record has room for four components at most.
jpeg_scan_info scan(std::vector<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info s{};
    s.comps_in_scan = int(components.size());
    for (std::size_t i = 0; i < components.size(); ++i)
        s.component_index[i] = components[i];
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

// With three components, DcPerComponent gives 12 scans: three each for DC, AC, DC refinement and
// AC refinement. AcUnrefined gives 4, and the others 7.
std::vector<jpeg_scan_info> scanScript(JpegOptions::Progression progression, int components)
{
    using P = JpegOptions::Progression;
    std::vector<int> all(static_cast<std::size_t>(components));
    for (int c = 0; c < components; ++c)
        all[std::size_t(c)] = c;
    std::vector<jpeg_scan_info> script;
    const bool apart = progression == P::DcPerComponent;
    if (apart) {
        for (int c = 0; c < components; ++c)
            script.push_back(scan({c}, 0, 0, 0, 1));
    } else {
        script.push_back(scan(all, 0, 0, 0, 0));
    }
    // One component a scan, as progressive JPEG does not allow AC terms of several components to
    // be interleaved.
    for (int c = 0; c < components; ++c)
        script.push_back(scan({c}, 1, 63, 0, 1));
    if (apart) {
        // Backwards on purpose of order alone: a refinement needs only its own component's earlier
        // scan, so the components may come in any sequence.
        for (int c = components - 1; c >= 0; --c)
            script.push_back(scan({c}, 0, 0, 1, 0));
    }
    // AcUnrefined skips this loop, which leaves its AC terms without their lowest bit.
    for (int c = 0; c < components && progression != P::AcUnrefined; ++c)
        script.push_back(scan({c}, 1, 63, 1, 0));
    return script;
}

// A decompressor whose failures jump back to decode, which leaves the image null.
struct LibjpegReader {
    jpeg_decompress_struct info{};
    // pub must stay the first member: libjpeg hands back a pointer to it, and the callbacks cast
    // that pointer to the whole struct.
    struct {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
        bool damaged;
    } err{};

    LibjpegReader()
    {
        info.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<decltype(err)*>(i->err)->jump, 1); };
        err.pub.output_message = [](j_common_ptr) {};
        err.pub.emit_message = [](j_common_ptr i, int level) {
            const int code = i->err->msg_code;
            // Negative levels are warnings. Only data that ends early, a marker met inside the
            // data and a lost restart marker count as damage; other warnings are dropped.
            if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
                reinterpret_cast<decltype(err)*>(i->err)->damaged = true;
        };
        jpeg_create_decompress(&info);
    }
    ~LibjpegReader() { jpeg_destroy_decompress(&info); }
    // info.err points into this very object, so a copy would report its errors to the original.
    LibjpegReader(const LibjpegReader&) = delete;
    LibjpegReader& operator=(const LibjpegReader&) = delete;

    // The image belongs to the caller because longjmp runs no destructors and may lose changes to
    // locals; a failure halfway through the rows still resets it to null.
    void decode(const QByteArray& jpeg, int eighths, QImage* image)
    {
        if (setjmp(err.jump)) {
            *image = QImage();
            return;
        }
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        // BGRA bytes are a QRgb word on a little-endian machine. libjpeg does not turn CMYK into
        // RGB, so those files are read as four raw bytes a pixel and converted below.
        info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        // 8 gives the full size and 1 an eighth, rounded up, so that 17 pixels become 3.
        info.scale_num = unsigned(eighths);
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image->scanLine(int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        // Converts in place, each pixel's four bytes giving way to one QRgb. The inks are taken as
        // inverted, 255 meaning none: 200 with a black value of 128 gives 200 * 128 / 255 = 100.
        for (int y = 0; cmyk && y < image->height(); ++y) {
            uchar* px = image->scanLine(y);
            auto* rgb = reinterpret_cast<QRgb*>(px);
            for (int x = 0; x < image->width(); ++x, px += 4)
                rgb[x] = qRgb(px[0] * px[3] / 255, px[1] * px[3] / 255, px[2] * px[3] / 255);
        }
    }
};

// A compressor writing to memory; finish() ends it and hands over the file.
struct MemoryCompressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    unsigned char* bytes = nullptr;
    unsigned long size = 0;

    MemoryCompressor()
    {
        info.err = jpeg_std_error(&err);
        err.error_exit = failed;
        jpeg_create_compress(&info);
        // libjpeg keeps the addresses of bytes and size and fills them in when compression
        // finishes, so this object must stay where it is.
        jpeg_mem_dest(&info, &bytes, &size);
    }
    MemoryCompressor(const MemoryCompressor&) = delete;
    MemoryCompressor& operator=(const MemoryCompressor&) = delete;
    // Call this once, last. bytes and size are final only after jpeg_finish_compress, and the
    // buffer was allocated by libjpeg with malloc, so it is copied and then freed here.
    QByteArray finish()
    {
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        QByteArray file(reinterpret_cast<const char*>(bytes), qsizetype(size));
        std::free(bytes);
        return file;
    }
};

} // namespace

QByteArray jpegFile(const JpegOptions& o)
{
    MemoryCompressor compressor;
    jpeg_compress_struct& info = compressor.info;

    const bool grey = o.colors == JpegOptions::Colors::Grey;
    const bool cmyk = o.colors == JpegOptions::Colors::Cmyk || o.colors == JpegOptions::Colors::Ycck;
    info.image_width = JDIMENSION(o.width);
    info.image_height = JDIMENSION(o.height);
    info.input_components = grey ? 1 : cmyk ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults follow from in_color_space and overwrite the sampling, coding and scan
    // settings, so everything below has to come after this call.
    jpeg_set_defaults(&info);
    // CMYK input is stored as CMYK by default, so YCCK has to be asked for. This also resets the
    // sampling factors, which are therefore set later.
    if (o.colors == JpegOptions::Colors::Ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, o.quality, TRUE);
    if (!grey && !cmyk) {
        // Only the first component's factors change; the chroma ones stay 1 x 1 from the defaults,
        // so 2 x 2 here means 4:2:0.
        const int h = o.sampling == JpegOptions::Sampling::S444 ? 1 : 2;
        const int v = o.sampling == JpegOptions::Sampling::S420 ? 2 : 1;
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
    }
    // Explicit factors win over the sampling option. Each packs the horizontal factor above the
    // vertical one, so 0x21 is 2 across and 1 down, and 0 keeps what is already set.
    for (int c = 0; c < info.num_components; ++c) {
        if (o.factors[size_t(c)] != 0) {
            info.comp_info[c].h_samp_factor = o.factors[size_t(c)] >> 4;
            info.comp_info[c].v_samp_factor = o.factors[size_t(c)] & 15;
        }
    }
    info.arith_code = o.arithmetic ? TRUE : FALSE;
    info.optimize_coding = FALSE;
    info.restart_in_rows = o.restartRows;
    // A row count above 0 makes libjpeg work out the interval itself and replace this one.
    if (o.restartMcus)
        info.restart_interval = unsigned(o.restartMcus);
    // Declared at this level because info.scan_info points into it until the file is finished.
    std::vector<jpeg_scan_info> script;
    if (o.progressive && !o.script.empty()) {
        for (const JpegOptions::Scan& s : o.script)
            script.push_back(scan(s.components, s.ss, s.se, s.ah, s.al));
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    } else if (o.progressive && o.progression == JpegOptions::Progression::Libjpeg) {
        jpeg_simple_progression(&info);
    } else if (o.progressive) {
        script = scanScript(o.progression, info.num_components);
        info.scan_info = script.data();
        info.num_scans = int(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between the start of compression and the first row.
    if (o.orientation != 0) {
        const std::vector<JOCTET> exif = exifOrientation(o.orientation, o.exifBigEndian);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }

    const int components = info.input_components;
    std::vector<JSAMPLE> row(std::size_t(o.width) * std::size_t(components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        // Flat pictures hold one value a component: 128, 148, 168, 188. Otherwise the values are
        // slopes that wrap at 256: component 1 at (2, 1) is 32 + 21 + 85 = 138.
        for (int x = 0; x < o.width; ++x)
            for (int c = 0; c < components; ++c)
                row[std::size_t(x * components + c)] = JSAMPLE(o.flat ? 128 + c * 20 : (x * 16 + y * 21 + c * 85) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    return compressor.finish();
}

namespace {

// Moves the quantized coefficients across without going through pixels, so the copy loses nothing
// and differs from its source only in how the coefficients are coded.
QByteArray recoded(const QByteArray& jpeg, bool progressive, bool arithmetic)
{
    jpeg_decompress_struct in{};
    jpeg_error_mgr inErr{};
    in.err = jpeg_std_error(&inErr);
    inErr.error_exit = failed;
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);

    MemoryCompressor out;
    // This call sets the defaults again, so the progression and the arithmetic coding must be
    // chosen after it.
    jpeg_copy_critical_parameters(&in, &out.info);
    if (progressive)
        jpeg_simple_progression(&out.info);
    out.info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_write_coefficients(&out.info, coefficients);
    // The coefficients belong to the decompressor and are not read until the compressor finishes,
    // so the source may be closed only after this.
    QByteArray copy = out.finish();
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    return copy;
}

} // namespace

QByteArray progressiveCopy(const QByteArray& jpeg) { return recoded(jpeg, true, false); }
QByteArray arithmeticCopy(const QByteArray& jpeg, bool progressive) { return recoded(jpeg, progressive, true); }

// Hands libjpeg coefficients in place of pixels, which lets the terms take values chosen here.
QByteArray jpegOfLargeTerms(int width, int height)
{
    MemoryCompressor out;
    jpeg_compress_struct& info = out.info;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.arith_code = TRUE;
    // Part blocks count as whole ones: 17 pixels across need 3 blocks.
    const auto across = JDIMENSION((width + 7) / 8), down = JDIMENSION((height + 7) / 8);
    const auto common = reinterpret_cast<j_common_ptr>(&info);
    // libjpeg's order is fixed: request the array, realize it, and only then access its rows.
    jvirt_barray_ptr blocks = (*info.mem->request_virt_barray)(common, JPOOL_IMAGE, TRUE, across, down, 1);
    (*info.mem->realize_virt_arrays)(common);
    // The same large terms in every block: the coder learns them, so that each of their many
    // decisions takes little of the file.
    for (JDIMENSION row = 0; row < down; ++row) {
        JBLOCKARRAY b = (*info.mem->access_virt_barray)(common, blocks, row, 1, TRUE);
        for (JDIMENSION col = 0; col < across; ++col)
            for (int k = 0; k < DCTSIZE2; ++k)
                b[0][col][k] = JCOEF(k == 0 ? 0 : 16385);
    }
    jvirt_barray_ptr arrays[] = {blocks};
    // Only registers the array; the blocks are coded in finish(), while the compressor's memory
    // still holds them.
    jpeg_write_coefficients(&info, arrays);
    return out.finish();
}

QImage libjpegDecode(const QByteArray& jpeg, int eighths, bool* damaged)
{
    LibjpegReader reader;
    QImage image;
    reader.decode(jpeg, eighths, &image);
    // Filled in for a failed decode too, so a null image can come with either value.
    if (damaged)
        *damaged = reader.err.damaged;
    return image;
}

// Writes a one-component progressive file by hand. Its AC scans hold nothing but end-of-band runs,
// so a few bytes make a reader pass over all the blocks once more for each scan.
QByteArray jpegOfScans(int width, int height, int acScans, bool refined)
{
    auto segment = [](int marker, const QByteArray& body) {
        QByteArray s("\xFF", 1);
        // The length counts its own two bytes but not the marker: the 65-byte quantization table
        // is written as 67.
        s.append(char(marker)).append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
        return s + body;
    };
    // Entropy-coded bits, most significant first, a 0x00 stuffed after every 0xFF.
    struct Bits {
        QByteArray bytes;
        int acc = 0, count = 0;
        void put(int value, int n)
        {
            for (int i = n - 1; i >= 0; --i) {
                acc = (acc << 1) | ((value >> i) & 1);
                if (++count == 8) {
                    bytes.append(char(acc));
                    // Without the stuffed zero, a reader would take the 0xFF for the start of a
                    // marker.
                    if (acc == 0xFF)
                        bytes.append('\0');
                    acc = count = 0;
                }
            }
        }
        QByteArray flushed()
        {
            // Fills the last byte with ones, as JPEG asks: after 7 bits, a single 1 is added.
            if (count > 0)
                put((1 << (8 - count)) - 1, 8 - count);
            return bytes;
        }
    };
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    QByteArray f("\xFF\xD8", 2);
    f += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    // A progressive frame of 8-bit samples, the height before the width, with a single component
    // sampled 1 x 1.
    f += segment(0xC2,
        QByteArray("\x08", 1) + char(height >> 8) + char(height & 0xFF) + char(width >> 8) + char(width & 0xFF)
            + QByteArray("\x01\x01\x11\x00", 4));
    // A DC table whose one code, 0, is category 0 (never used); an AC table whose one code, 0, is
    // a run of 2^14 and more end-of-bands.
    f += segment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    f += segment(0xC4, QByteArray("\x10\x01", 2) + QByteArray(15, '\0') + QByteArray("\xE0", 1));
    // Band b of bands holds terms first(b) to first(b + 1) - 1; in each, scan t of m sends the
    // bit m - 1 - t, the first scan from nothing (Ah 0), each later one refining the bit before.
    constexpr int kBits = 14;
    // Rounded up: 30 refined scans make 3 bands, of 14, 14 and 2 scans. There are 63 AC terms to
    // share out, so more than 63 bands would leave some empty.
    const int bands = refined ? (acScans + kBits - 1) / kBits : acScans;
    // Three bands start at 1, 22 and 43, and first(3) is 64, so the last one ends at term 63.
    const auto first = [bands](int b) { return 1 + b * 63 / bands; };
    for (int s = 0; s < acScans; ++s) {
        const int band = refined ? s / kBits : s, t = refined ? s % kBits : 0;
        const int m = refined ? std::min(kBits, acScans - band * kBits) : 2;
        // Refined scan 15 is the second of band 1, where m is 14, and so has ah 13 and al 12.
        // Unrefined scans all have ah 0 and al 1.
        const int ah = t == 0 ? 0 : m - t, al = m - 1 - t;
        const QByteArray sos("\x01\x01\x00", 3);
        f += segment(0xDA, sos + char(first(band)) + char(first(band + 1) - 1) + char((ah << 4) | al));
        // No term ever becomes nonzero, so refining scans have no correction bits to send and each
        // scan carries the same data.
        Bits ac;
        // Runs of 2^15 - 1, the last running past the end, which ends the scan.
        for (qint64 left = blocks; left > 0; left -= 32767) {
            // The code 0 means a run of 2^14, and the 14 ones add 16,383 to it: 32,767 blocks in
            // 15 bits. A picture of 40,000 blocks takes two such runs.
            ac.put(0, 1);
            ac.put(0x3FFF, 14);
        }
        f += ac.flushed();
    }
    return f + QByteArray("\xFF\xD9", 2);
}

namespace {

// A random scan script over components whose sampling factors are given: the DC terms first, of
// all at once where one MCU holds them, or of some at a time, then each component's AC terms in
// bands of successive bits, interleaved at random with the DC refinements, each in its order.
// Now and then a band is left short of its last bit.
std::vector<JpegOptions::Scan> randomScript(std::mt19937& random, const std::vector<int>& factors)
{
    using Scan = JpegOptions::Scan;
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    auto upTo = [&](int n) { return int(random() % unsigned(n + 1)); };
    const int n = int(factors.size());
    // Blocks in an MCU that holds every component: factors 0x22, 0x11, 0x11 make 4 + 1 + 1 = 6.
    // JPEG allows at most 10 in an interleaved scan.
    int mcuBlocks = 0;
    for (int f : factors)
        mcuBlocks += (f >> 4) * (f & 15);
    std::vector<Scan> script;
    std::vector<std::vector<Scan>> sequences;
    // The DC terms' first scans, and their refinements as one sequence.
    const int dcAl = upTo(2);
    std::vector<std::vector<int>> dcGroups;
    if (n == 1 || (mcuBlocks <= 10 && chance(60))) {
        std::vector<int> all;
        for (int c = 0; c < n; ++c)
            all.push_back(c);
        dcGroups.push_back(all);
    } else {
        int groupBlocks = 0;
        for (int c = 0; c < n; ++c) {
            const int blocks = (factors[size_t(c)] >> 4) * (factors[size_t(c)] & 15);
            if (!dcGroups.empty() && chance(40) && groupBlocks + blocks <= 10) {
                dcGroups.back().push_back(c); // with the ones before, where their MCU fits
                groupBlocks += blocks;
            } else {
                dcGroups.push_back({c});
                groupBlocks = blocks;
            }
        }
    }
    // These go ahead of the shuffle because a component's AC scans may come only after its first
    // DC scan.
    for (const auto& group : dcGroups)
        script.push_back({group, 0, 0, 0, dcAl});
    std::vector<Scan> dcRefinements;
    // With dcAl 2, every group is refined from bit 2 to 1 and then every group from 1 to 0;
    // keeping them in one sequence preserves that order.
    for (int al = dcAl - 1; al >= 0; --al)
        for (const auto& group : dcGroups)
            dcRefinements.push_back({group, 0, 0, al + 1, al});
    if (!dcRefinements.empty())
        sequences.push_back(dcRefinements);
    for (int c = 0; c < n; ++c) {
        if (chance(5))
            continue; // no AC terms at all
        // Holds the start of each band, closed by 64: cuts of 1, 6 and 64 give the bands 1 to 5
        // and 6 to 63.
        std::vector<int> cuts = {1};
        for (int k = 2; k <= 63; ++k)
            if (chance(4))
                cuts.push_back(k);
        cuts.push_back(64);
        for (size_t b = 0; b + 1 < cuts.size(); ++b) {
            const int ss = cuts[b], se = cuts[b + 1] - 1, al = upTo(3);
            std::vector<Scan> band = {{{c}, ss, se, 0, al}};
            // When al is 3 and last is 1, the band is refined to bits 2 and 1 and stops there;
            // when last equals al, it has no refinement at all.
            const int last = chance(8) ? upTo(al) : 0;
            for (int bit = al - 1; bit >= last; --bit)
                band.push_back({{c}, ss, se, bit + 1, bit});
            sequences.push_back(band);
        }
    }
    // Interleaved at random, each sequence in its own order.
    std::vector<size_t> next(sequences.size(), 0);
    // left counts the unfinished sequences, and a finished one that is picked again costs just
    // another draw. No sequence may be empty, since it would never be counted off and the loop
    // would not end.
    for (size_t left = sequences.size(); left > 0;) {
        const size_t pick = random() % sequences.size();
        if (next[pick] == sequences[pick].size())
            continue;
        script.push_back(sequences[pick][next[pick]++]);
        if (next[pick] == sequences[pick].size())
            --left;
    }
    return script;
}

} // namespace

std::vector<std::pair<QString, QByteArray>> progressiveVariety(int count, unsigned seed)
{
    using O = JpegOptions;
    // The standard fixes this generator's output, and the draws are reduced by remainder, so a
    // seed gives the same files everywhere. Adding, dropping or moving a draw changes the files
    // that follow.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Sampling factors of Y, Cb and Cr: 4:4:4, 4:2:2, 4:2:0, 4:1:1, 4:4:0, 4:2:0 of 4 x 2, and
    // chroma sampled unlike each other.
    const std::vector<std::vector<int>> samplings = {{0x11, 0x11, 0x11}, {0x21, 0x11, 0x11}, {0x22, 0x11, 0x11}, {0x41, 0x11, 0x11},
        {0x12, 0x11, 0x11}, {0x42, 0x11, 0x11}, {0x24, 0x11, 0x11}, {0x22, 0x21, 0x12}, {0x22, 0x11, 0x21}};
    std::vector<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < count; ++i) {
        O o;
        o.progressive = true;
        // Most pictures small, from 1 x 1; some wider or taller than a few MCUs.
        const int sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 31, 33, 47, 64, 65, 100};
        // About three sizes in four come from the table, which sits on and around multiples of 8
        // and 16, where blocks and MCUs begin.
        o.width = pick(4) == 0 ? 1 + pick(300) : sizes[pick(int(std::size(sizes)))];
        o.height = pick(4) == 0 ? 1 + pick(300) : sizes[pick(int(std::size(sizes)))];
        // Five draws in eight give the enumerator numbered 0 and the rest share 1 to 3, so this
        // depends on the enum's numbering.
        o.colors = O::Colors(pick(8) < 5 ? 0 : 1 + pick(3));
        std::vector<int> factors = {0x11};
        if (o.colors == O::Colors::Rgb) {
            factors = samplings[size_t(pick(int(samplings.size())))];
        } else if (o.colors != O::Colors::Grey) {
            factors = {0x11, 0x11, 0x11, 0x11};
            if (pick(2))
                factors[0] = 0x22;
        } else if (pick(4) == 0) {
            factors = {0x22}; // a grey picture's factors count for nothing, but must be read
        }
        for (size_t c = 0; c < factors.size(); ++c)
            o.factors[c] = factors[c];
        o.quality = pick(6) == 0 ? 100 : 30 + pick(66);
        o.flat = pick(10) == 0;
        // One file in six restarts every MCU row, one in six after 1 to 5 MCUs, and the others not
        // at all.
        const int restart = pick(6);
        o.restartRows = restart == 1 ? 1 : 0;
        o.restartMcus = restart == 2 ? 1 + pick(5) : 0;
        const int kind = pick(10);
        QString script;
        if (kind < 6) {
            o.script = randomScript(random, factors);
            script = QStringLiteral("random script");
        } else {
            // Kinds 6 to 9 become progressions 0 to 3.
            o.progression = O::Progression(kind - 6);
            script = QStringLiteral("script %1").arg(kind - 6);
        }
        QString sampling;
        for (int f : factors)
            sampling += QString::number(f, 16);
        // The name carries the index and the main options, to identify a failing file. The
        // two-argument arg fills %5 and %6 together.
        const QString name = QStringLiteral("%1: %2 x %3, colors %4, factors %5, %6, quality %7, restart %8/%9%10")
                                 .arg(i)
                                 .arg(o.width)
                                 .arg(o.height)
                                 .arg(int(o.colors))
                                 .arg(sampling, script)
                                 .arg(o.quality)
                                 .arg(o.restartRows)
                                 .arg(o.restartMcus)
                                 .arg(o.flat ? QStringLiteral(", flat") : QString());
        files.emplace_back(name, jpegFile(o));
    }
    return files;
}

QByteArray withOrientation(QByteArray jpeg, int orientation, bool bigEndian)
{
    const std::vector<JOCTET> body = exifOrientation(orientation, bigEndian);
    // The Exif body is 32 bytes, so the length written is 34, its own two bytes included.
    const int length = int(body.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append(reinterpret_cast<const char*>(body.data()), qsizetype(body.size()));
    // Offset 2 is just behind the start-of-image marker, so this segment comes before any other in
    // the file.
    return jpeg.insert(2, segment);
}

QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    // Looks for a baseline frame header first, then a progressive one. A file with neither, or cut
    // off before the width ends, is returned unchanged.
    qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        sof = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
    if (sof < 0 || sof + 9 > jpeg.size())
        return jpeg;
    // Marker, length and precision fill the first five bytes, then come height and width, high
    // byte first: 300 is 01 2C. The coded data stays as it was, so it no longer need match the
    // size claimed.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace fr::test
