#pragma once
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <ctime>

// Every limit that the reading of pictures keeps, each with its reason, stands here and nowhere
// else: what a decode may take in memory and work, how much of a file is read ahead of its
// pictures' data, and the decode threads' count and waits.

namespace fr {

// What one decode may take, worked out from the header and refused before the memory is taken:
// the decoded pixels plus the decoder's own working memory (for a progressive JPEG its whole
// coefficient buffer). A camera's 48-megapixel progressive photograph at its own size needs
// 321 MiB (183 MiB of pixels, 137 MiB of coefficients) and fits.
constexpr qint64 kDecodeBudgetBytes = qint64(384) << 20;

// A header claiming more pixels than this is refused at once, whatever the format.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// The work one decode may do, in units of one 8 x 8 block of coefficients taken through one
// pass: each scan of a JPEG passes every block of the components it codes, and the output pass
// every block once more, plus a unit for every 64 pixels written. The slowest unit measured
// (a refinement scan, or real photographic data, on the AMD EPYC core the project is built
// on) takes 50 to 60 ns, so 2^25 units cost at most about 2 s of one core. A camera's
// 48-megapixel progressive photograph (ten scans) takes about 8 million; the largest
// coefficient buffer the memory budget admits (3 million blocks) may be passed ten times, where
// libjpeg's own progressive script passes a block at most seven times, the output included.
constexpr qint64 kDecodeWork = qint64(1) << 25;
// What a unit is worth in time taken, as a meter also measures it: the slowest unit measured.
constexpr qint64 kNsPerUnit = 60;
// Formats that are not decoded through blocks count their pixels: a unit for every this many.
constexpr qint64 kBmpPixelsPerUnit = 8; // about 4 ns a pixel at 24 bits
constexpr qint64 kQtPixelsPerUnit = 4;  // Qt's readers (GIF, TIFF, PBM/PGM/PPM; WebP below)
// Beside its pixels, a GIF's LZW stream: a byte may hold nearly three codes that stand for no
// pixel, each taking a few ns to walk and as many for Qt's reader.
constexpr qint64 kGifBytesPerUnit = 4;
// libtiff reads and sets up each strip or tile of a TIFF on its own, about 0.2 us.
constexpr qint64 kTiffPieceUnits = 4;
// More strips or tiles than any writer makes; libtiff reads where each lies with the header.
constexpr qint64 kMaxTiffPieces = qint64(1) << 20;
// libwebp: a lossy picture's coded data costs about 42 ns a byte (so many units for so many
// bytes) and 2.3 ns a pixel; a lossless one 7.3 ns a pixel and 2 ns a byte; and a stretched one
// its scaling, 1.4 ns a pixel.
constexpr qint64 kWebpLossyUnits = 3, kWebpLossyBytes = 4;
constexpr qint64 kWebpLossyPixelsPerUnit = 16;
constexpr qint64 kWebpLosslessPixelsPerUnit = 6;
constexpr qint64 kWebpLosslessBytesPerUnit = 30;
// A plain (text) PBM, PGM or PPM, which Qt's reader takes a character at a time, 13 ns each.
constexpr qint64 kPnmTextBytesPerUnit = 4;
// Space and comments before a PBM, PGM or PPM's numbers: more than this, and the file is refused
// before Qt's reader, which takes them a character at a time, reads it.
constexpr qint64 kMaxPnmHeaderBytes = qint64(64) << 10;
// A PNG's rows cost what libpng inflates and unfilters, about 2 to 3 ns a byte, and the pixels
// written: a unit for this many bytes of its rows as the file codes them, and one for this many
// pixels. An 8-bit RGB photograph's pixel takes 12 ns of the 17 ns its 0.21 units stand for, a
// 16-bit RGBA one's 18 ns of 26 ns; a 96-megapixel RGBA picture (11328 x 8512, as cameras and
// editors write them) fits the budget at its own size.
constexpr qint64 kPngRowBytesPerUnit = 24;
constexpr qint64 kPngPixelsPerUnit = 12;
// A byte of a PNG's stream read past its last row may inflate to 1,032 bytes of nothing, about
// 1.9 us of libpng's work (64 KiB of them 120 ms): so many units.
constexpr qint64 kPngTailUnitsPerByte = 32;
// libpng reads a PNG's stream this much at a time, so that what lies past the last row is
// counted, a small piece at a time, before it is inflated.
constexpr qint64 kPngReadBytes = 1024;
// A color profile's conversion to sRGB (lcms2's, of 8-bit pixels) costs about 9 ns a pixel.
constexpr qint64 kProfilePixelsPerUnit = 6;
// A color profile larger than this is not applied: an RGB one takes a few KiB, one with tables a
// few hundred.
constexpr qint64 kMaxProfileBytes = qint64(4) << 20;
// Reading the file counts too, a unit for this many bytes.
constexpr qint64 kFileBytesPerUnit = 64;
// Beside its blocks, a JPEG's Huffman-coded data costs libjpeg about 3 ns a byte where it holds
// more than a photograph's (12 megapixels of noise in 24 MB at the best quality, 110 ms), and
// about 12 ns a byte of a progressive file's scans, which refine what earlier ones sent.
constexpr qint64 kJpegBytesPerUnit = 16;
constexpr qint64 kJpegProgressiveBytesPerUnit = 4;
// Arithmetic-coded JPEG data costs libjpeg about 100 ns a byte in a photograph (12 megapixels in
// 1.8 to 4.4 MB, 180 to 440 ms), beyond its blocks' units: so many units a byte. Data that packs
// far more decisions into a byte is stopped by the time it takes.
constexpr qint64 kArithUnitsPerByte = 2;

// What a decode on the UI thread may do before the event loop runs again, shared by all the
// pictures one handler shows at once: 50 ms at the slowest, and as measured, so that the window
// keeps answering. A picture's decode that needs more goes beside the window.
constexpr qint64 kInlineWork = kDecodeWork / 40;

// Formats other than JPEG, BMP and PNG go through Qt's readers, some of which hold the whole
// file; such a file may be at most this long.
constexpr qint64 kMaxWholeFileBytes = qint64(64) << 20;

namespace jpeg {
// Markers ahead of the frame header (Exif, color profiles) take a few megabytes at most, in a
// few dozen segments; a file whose first scan does not start within these bounds is refused.
constexpr qint64 kMaxHeaderBytes = qint64(64) << 20;
constexpr int kMaxHeaderSegments = 1024;
// Bytes between segments that are no marker: encoders write none, damaged files a few. Beyond
// this the file is fill, and is not read on.
constexpr int kMaxStrayBytes = 4096;
// Exif segments read for the orientation tag; the first one holds it.
constexpr qint64 kMaxExifBytes = qint64(1) << 20;
// Encoders write a few dozen scans at most; a file with more only burns time.
constexpr int kMaxScans = 500;
} // namespace jpeg

namespace png {
// Chunks before the picture data (color profiles, text, Exif) take a few megabytes at most; a
// file whose data does not start within this many bytes is refused.
constexpr qint64 kMaxHeaderBytes = qint64(16) << 20;
// Once the last row is decoded a picture's compressed stream should end; libpng inflates what
// runs on to nowhere, up to a thousand bytes for each byte read, so only this much more is read.
constexpr qint64 kMaxTailBytes = qint64(64) * 1024;
} // namespace png

// A window has a few frames and each has one decode that matters; more decode threads than that
// only cost their stacks.
constexpr int kMaxDecodeThreads = 4;
// After a decode thread could not start, the next try waits this long: a process or memory
// limit seldom lifts sooner, and each try costs a failed stack mapping.
constexpr qint64 kGrowRetryMs = 100;
// How long a job too large for the UI thread waits for a thread to start before it fails.
constexpr int kThreadWaitMs = 5000;

// Set when a later picture for the same frame has made a decode useless; the decoder stops at
// its next check.
using CancelFlag = std::atomic<bool>;

// Why a decode stopped short: as a meter saw it, or (NoMemory) as the decode's failure says.
enum class DecodeStop {
    None,
    Cancelled,
    TooMuchWork, // beyond kDecodeWork: the picture is refused wherever it is decoded
    NotHere,     // beyond what this place allows, within kDecodeWork: beside the window it may go on
    NoMemory,    // the memory was not there, which may change once other decodes end; never a meter's
};

// One decode's count of work against what it may do where it runs, and its stop flag. Decoders
// count work before they do it and stop when spend says so; the work spent counts also when
// the decode ends otherwise. The meter also measures the processor time its thread has taken
// since the meter was made, at kNsPerUnit a unit, and a decode stops as well when that passes
// what it may do: work that a decoder cannot count beforehand (what a library does between two
// of its calls) is bounded so, however its cost was foreseen. Made and used by one thread.
class WorkMeter {
public:
    explicit WorkMeter(const CancelFlag* cancel = nullptr, qint64 allowed = kDecodeWork)
        : m_cancel(cancel),
          m_allowed(std::min(allowed, kDecodeWork)),
          m_startedNs(clockNs(CLOCK_THREAD_CPUTIME_ID)),
          m_lookedNs(clockNs(CLOCK_MONOTONIC))
    {}

    // False, with stop() saying why, when the decode must not do this work: it was cancelled,
    // or the work counted so far, or the time taken, would pass what it may do here.
    bool spend(qint64 units)
    {
        if (cancelled())
            return false;
        if (m_stop != DecodeStop::None)
            return false;
        m_spent += units;
        judge(taken());
        return m_stop == DecodeStop::None;
    }
    // Like spend, without counting: false, with stop() saying why, when work of this much
    // would pass what the meter allows. For work known before it starts.
    bool allows(qint64 units)
    {
        if (m_stop != DecodeStop::None)
            return false;
        judge(taken() + units);
        return m_stop == DecodeStop::None;
    }
    // False, with stop() saying why, when the decode must stop before its next piece of work:
    // cancelled, or the time taken passes what it may do. For the checks between pieces whose
    // work the decoder does not count.
    bool goOn()
    {
        if (cancelled() || m_stop != DecodeStop::None)
            return false;
        judge(measured());
        return m_stop == DecodeStop::None;
    }
    bool cancelled()
    {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            m_stop = DecodeStop::Cancelled;
        return m_stop == DecodeStop::Cancelled;
    }
    DecodeStop stop() const { return m_stop; }
    qint64 spent() const { return m_spent; } // as counted
    // The processor time the meter's thread has taken since the meter was made, in units. The
    // thread's clock takes a system call; it is looked at again once a millisecond has passed on
    // the wall's, which runs at least as fast.
    qint64 measured() const
    {
        if (const qint64 now = clockNs(CLOCK_MONOTONIC); now - m_lookedNs >= kLookNs) {
            m_lookedNs = now;
            m_measured = (clockNs(CLOCK_THREAD_CPUTIME_ID) - m_startedNs) / kNsPerUnit;
        }
        return m_measured;
    }
    qint64 taken() const { return std::max(m_spent, measured()); } // the more of the two
    qint64 allowed() const { return m_allowed; }
    const CancelFlag* flag() const { return m_cancel; }
    // Why the decode stopped, for the warning line.
    QString reason() const
    {
        switch (m_stop) {
        case DecodeStop::None: break;
        case DecodeStop::Cancelled: return QStringLiteral("cancelled");
        case DecodeStop::TooMuchWork:
            return QStringLiteral("too much work to decode (more than %1 million blocks' worth, the most one picture may take)")
                .arg(kDecodeWork / 1000000);
        case DecodeStop::NotHere: return QStringLiteral("more work than a decode on the UI thread may take");
        case DecodeStop::NoMemory: break;
        }
        return {};
    }
    bool stopped() const { return m_stop != DecodeStop::None; }

private:
    void judge(qint64 work)
    {
        if (work > kDecodeWork)
            m_stop = DecodeStop::TooMuchWork;
        else if (work > m_allowed)
            m_stop = DecodeStop::NotHere;
    }
    static qint64 clockNs(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    static constexpr qint64 kLookNs = 1000000;

    const CancelFlag* m_cancel;
    qint64 m_allowed;
    qint64 m_startedNs;
    mutable qint64 m_lookedNs;
    mutable qint64 m_measured = 0;
    qint64 m_spent = 0;
    DecodeStop m_stop = DecodeStop::None;
};

} // namespace fr
