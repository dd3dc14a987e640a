#pragma once
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <atomic>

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
// Formats that are not decoded through blocks count their pixels: a unit for every this many.
constexpr qint64 kBmpPixelsPerUnit = 8; // about 4 ns a pixel at 24 bits
constexpr qint64 kQtPixelsPerUnit = 4;  // Qt's readers (GIF, TIFF, WebP)
// A PNG's rows cost what libpng inflates and unfilters, about 4 to 6 ns a byte, and the pixels
// written: a unit for this many bytes of its rows as the file codes them, and one for this many
// pixels. A 16-bit RGBA photograph's pixel costs 0.75 units with its reading (35 ns), an 8-bit
// RGB one's 0.33 (17 ns); a 9000 x 9000 RGBA picture fits the budget at its own size.
constexpr qint64 kPngRowBytesPerUnit = 16;
constexpr qint64 kPngPixelsPerUnit = 8;
// A byte of a PNG's stream read past its last row may inflate to 1,032 bytes of nothing, about
// 1.9 us of libpng's work (64 KiB of them 120 ms): so many units.
constexpr qint64 kPngTailUnitsPerByte = 32;
// libpng reads a PNG's stream this much at a time, so that what lies past the last row is
// counted, a small piece at a time, before it is inflated.
constexpr qint64 kPngReadBytes = 1024;
// Reading the file counts too, a unit for this many bytes.
constexpr qint64 kFileBytesPerUnit = 64;

// What a decode on the UI thread may do before the event loop runs again, shared by all the
// pictures one handler shows at once: about 50 ms at the slowest, so that the window keeps
// answering. A picture's decode that needs more goes beside the window.
constexpr qint64 kInlineWork = kDecodeWork / 32;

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
// the decode ends otherwise. Used by one thread at a time.
class WorkMeter {
public:
    explicit WorkMeter(const CancelFlag* cancel = nullptr, qint64 allowed = kDecodeWork)
        : m_cancel(cancel), m_allowed(std::min(allowed, kDecodeWork))
    {}

    // False, with stop() saying why, when the decode must not do this work: it was cancelled,
    // or the work would pass what it may do here.
    bool spend(qint64 units)
    {
        if (cancelled())
            return false;
        if (m_stop != DecodeStop::None)
            return false;
        m_spent += units;
        if (m_spent > kDecodeWork)
            m_stop = DecodeStop::TooMuchWork;
        else if (m_spent > m_allowed)
            m_stop = DecodeStop::NotHere;
        return m_stop == DecodeStop::None;
    }
    // Like spend, without counting: false, with stop() saying why, when work of this much
    // would pass what the meter allows. For work known before it starts.
    bool allows(qint64 units)
    {
        if (m_stop != DecodeStop::None)
            return false;
        if (m_spent + units > kDecodeWork)
            m_stop = DecodeStop::TooMuchWork;
        else if (m_spent + units > m_allowed)
            m_stop = DecodeStop::NotHere;
        return m_stop == DecodeStop::None;
    }
    bool cancelled()
    {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            m_stop = DecodeStop::Cancelled;
        return m_stop == DecodeStop::Cancelled;
    }
    DecodeStop stop() const { return m_stop; }
    qint64 spent() const { return m_spent; }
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
    const CancelFlag* m_cancel;
    qint64 m_allowed;
    qint64 m_spent = 0;
    DecodeStop m_stop = DecodeStop::None;
};

} // namespace fr
