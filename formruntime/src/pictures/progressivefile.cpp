#include "pictures/progressivefile.h"

#include <algorithm>
#include <utility>

#include "pictures/jpegcodec.h"
#include "pictures/markerreader.h"

namespace fr::jpeg::eighth {
namespace {

// The file's markers front to back into a ProgressiveFile: the frame, the tables as each scan
// finds them, and each scan's place. Each reading step is false for a file to decode as ever.
class ProgressiveFileReader {
public:
    ProgressiveFileReader(const PictureFile& file, WorkMeter& meter, ProgressiveFile& into)
        : m_in(file, meter), m_meter(meter), m_progressive(into)
    {}

    Result<EighthScaleSource::Opened> read(QSize atLeast)
    {
        using Opened = EighthScaleSource::Opened;
        if (m_in.byte() != 0xFF || m_in.byte() != 0xD8)
            return Opened::Whole;
        for (int m = m_in.marker(); m != 0xD9; m = m_in.marker()) { // to the end of the picture
            if (m_progressive.scans.size() >= size_t(kMaxScans) && m == 0xDA)
                return Failure{QStringLiteral("more scans than any encoder writes")};
            if (!segment(m, atLeast)) {
                if (m_repeated)
                    return Failure{QStringLiteral("a scan sends again what an earlier scan sent")};
                return Opened::Whole;
            }
            if (m_meter.cancelled())
                throw Stopped();
        }
        if (!m_sawFrame || m_progressive.scans.empty() || smoothed())
            return Opened::Whole;
        return Opened::Serves;
    }

private:
    // Whether libjpeg would guess the first AC terms that are not known to their last bit (and,
    // with no AC terms at all, the DC terms too) from the neighbouring blocks' DC terms: it does
    // unless some component has no DC terms or no table yet, or a zero where the guess divides.
    bool smoothed() const
    {
        bool inexact = false;
        for (const Component& c : m_progressive.components) {
            if (!c.latched || c.coefBits[0] < 0)
                return false;
            for (int at : {0, 1, 8, 16, 9, 2})
                if (c.quant[size_t(at)] == 0)
                    return false;
            inexact |= std::any_of(c.coefBits.begin() + 1, c.coefBits.begin() + 10, [](int b) { return b != 0; });
        }
        return inexact;
    }

    bool segment(int m, QSize atLeast)
    {
        switch (m) {
        case 0xC2: return frame(atLeast);
        case 0xC4: return huffmanTables();
        case 0xDB: return quantTables();
        case 0xDD:
            if (m_in.word() != 4)
                return false;
            m_restartInterval = unsigned(m_in.word());
            return true;
        case 0xDA: return scan();
        case 0xE0:
        case 0xEE: return colorMarker(m);
        default: break;
        }
        // Other application segments and comments are passed over; other frames, arithmetic
        // coding and the markers that libjpeg refuses or treats apart go the whole way.
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
            const int length = m_in.word();
            if (length < 2)
                return false;
            m_in.skip(length - 2);
            return true;
        }
        return false;
    }

    bool frame(QSize atLeast)
    {
        if (m_sawFrame)
            return false;
        m_sawFrame = true;
        const int length = m_in.word();
        const int precision = m_in.byte();
        m_progressive.height = m_in.word();
        m_progressive.width = m_in.word();
        const int n = m_in.byte();
        if (precision != 8 || m_progressive.height == 0 || m_progressive.width == 0 || (n != 1 && n != 3 && n != 4) || length != 8 + 3 * n)
            return false;
        m_progressive.components.resize(size_t(n));
        int blocks = 0;
        for (Component& c : m_progressive.components) {
            c.id = m_in.byte();
            const int hv = m_in.byte();
            c.h = hv >> 4;
            c.v = hv & 15;
            c.quantSlot = m_in.byte();
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quantSlot > 3)
                return false;
            blocks += c.h * c.v;
            m_progressive.maxH = std::max(m_progressive.maxH, c.h);
            m_progressive.maxV = std::max(m_progressive.maxV, c.v);
        }
        for (size_t i = 0; i < m_progressive.components.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (m_progressive.components[i].id == m_progressive.components[j].id)
                    return false; // libjpeg makes up ids of its own
        if (n > 1 && blocks > kBlocksInMcu)
            return false; // no single scan holds them
        // An eighth that covers atLeast is what the decoder takes when it does.
        if (!atLeast.isValid() || (m_progressive.width + 7) / 8 < atLeast.width() || (m_progressive.height + 7) / 8 < atLeast.height())
            return false;
        for (Component& c : m_progressive.components) {
            c.widthInBlocks =
                int((qint64(m_progressive.width) * c.h + 8 * qint64(m_progressive.maxH) - 1) / (8 * qint64(m_progressive.maxH)));
            c.heightInBlocks =
                int((qint64(m_progressive.height) * c.v + 8 * qint64(m_progressive.maxV) - 1) / (8 * qint64(m_progressive.maxV)));
        }
        m_progressive.mcusPerRow = (m_progressive.width + 8 * m_progressive.maxH - 1) / (8 * m_progressive.maxH);
        m_progressive.mcuRows = (m_progressive.height + 8 * m_progressive.maxV - 1) / (8 * m_progressive.maxV);
        return true;
    }

    bool huffmanTables()
    {
        int left = m_in.word() - 2;
        while (left > 0) {
            const int index = m_in.byte();
            auto table = std::make_shared<HuffmanTable>();
            int count = 0;
            for (int l = 1; l <= 16; ++l) {
                table->bits[size_t(l)] = quint8(m_in.byte());
                count += table->bits[size_t(l)];
            }
            left -= 17;
            if ((index & 0xEF) > 3 || count > 256 || count > left)
                return false;
            for (int i = 0; i < count; ++i)
                table->values[size_t(i)] = quint8(m_in.byte());
            left -= count;
            table->derive();
            (index & 0x10 ? m_acTables : m_dcTables)[size_t(index & 3)] = std::move(table);
        }
        return left == 0;
    }

    bool quantTables()
    {
        int left = m_in.word() - 2;
        while (left > 0) {
            const int index = m_in.byte();
            const int precision = index >> 4, slot = index & 15;
            left -= 1 + 64 * (precision + 1);
            if (precision > 1 || slot > 3 || left < 0)
                return false;
            for (int i = 0; i < 64; ++i)
                m_quant[size_t(slot)][kNatural[size_t(i)]] = quint16(precision ? m_in.word() : m_in.byte());
            m_quantDefined[size_t(slot)] = true;
        }
        return left == 0;
    }

    // libjpeg reads the color space from these: a JFIF segment, an Adobe one and its transform,
    // as they stand at the first scan; it takes no notice of later ones.
    bool colorMarker(int m)
    {
        const int length = m_in.word();
        if (length < 2)
            return false;
        std::array<int, 12> head{};
        const int read = std::min(length - 2, 12);
        for (int i = 0; i < read; ++i)
            head[size_t(i)] = m_in.byte();
        static constexpr char kJfif[] = {'J', 'F', 'I', 'F', '\0'}, kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
        const auto named = [&](const char(&name)[5]) { return std::equal(name, name + 5, head.begin()); };
        const bool beforeTheScans = m_progressive.scans.empty();
        if (m == 0xE0 && length - 2 >= 14 && named(kJfif) && beforeTheScans)
            m_progressive.sawJfif = true;
        if (m == 0xEE && length - 2 >= 12 && named(kAdobe) && beforeTheScans) {
            m_progressive.sawAdobe = true;
            m_progressive.adobeTransform = head[11];
        }
        m_in.skip(length - 2 - read);
        return true;
    }

    bool scan()
    {
        if (!m_sawFrame)
            return false;
        const int length = m_in.word();
        const int n = m_in.byte();
        if (n < 1 || n > 4 || length != 6 + 2 * n)
            return false;
        Scan s;
        s.restartInterval = m_restartInterval;
        std::array<int, 4> tables{};
        int blocks = 0;
        for (int i = 0; i < n; ++i) {
            const int id = m_in.byte();
            tables[size_t(i)] = m_in.byte();
            const auto c = std::find_if(
                m_progressive.components.begin(), m_progressive.components.end(), [&](const Component& k) { return k.id == id; });
            if (c == m_progressive.components.end())
                return false;
            // libjpeg looks for each component from the frame's index of its place in the scan
            // on, and refuses the scan when it is not there: a scan names its components in
            // the frame's order, but for one named before its place.
            const int index = int(c - m_progressive.components.begin());
            if (index < i || std::find(s.components.begin(), s.components.end(), index) != s.components.end())
                return false;
            s.components.push_back(index);
            blocks += c->h * c->v;
        }
        s.ss = m_in.byte();
        s.se = m_in.byte();
        const int a = m_in.byte();
        s.ah = a >> 4;
        s.al = a & 15;
        // What libjpeg refuses as a bad progression, or an MCU too large.
        const bool bad = s.ss == 0 ? s.se != 0 : (s.se < s.ss || s.se > 63 || n != 1);
        if (bad || (s.ah != 0 && s.al != s.ah - 1) || s.al > 13 || (n > 1 && blocks > kBlocksInMcu))
            return false;
        for (int i = 0; i < n; ++i) {
            Component& c = m_progressive.components[size_t(s.components[size_t(i)])];
            // The tables libjpeg takes up at the scan's start, and fails on when missing or bad.
            const int dc = tables[size_t(i)] >> 4, ac = tables[size_t(i)] & 15;
            if (s.isDc() && s.ah == 0) {
                if (dc > 3 || !m_dcTables[size_t(dc)] || !m_dcTables[size_t(dc)]->validDc)
                    return false;
                s.dc[size_t(i)] = m_dcTables[size_t(dc)];
            } else if (!s.isDc()) {
                if (ac > 3 || !m_acTables[size_t(ac)] || !m_acTables[size_t(ac)]->validAc)
                    return false;
                s.ac[size_t(i)] = m_acTables[size_t(ac)];
            }
            // A component's quantization table is the one in its slot at its first scan.
            if (!c.latched) {
                if (!m_quantDefined[size_t(c.quantSlot)])
                    return false;
                c.quant = m_quant[size_t(c.quantSlot)];
                c.latched = true;
            }
            // A term sent again, or to a bit that is not the next, is refused as the own-size
            // decode refuses it, so that a picture does not show at one size only.
            for (int k = s.ss; k <= s.se; ++k) {
                if (s.ah != std::max(c.coefBits[size_t(k)], 0)) {
                    m_repeated = true;
                    return false;
                }
                c.coefBits[size_t(k)] = s.al;
            }
        }
        s.data = m_in.position();
        // As many restart markers as the scan's MCUs call for, one more after the last MCU at most.
        const Component& first = m_progressive.components[size_t(s.components[0])];
        const qint64 mcus =
            n > 1 ? qint64(m_progressive.mcusPerRow) * m_progressive.mcuRows : qint64(first.widthInBlocks) * first.heightInBlocks;
        const qint64 restarts = m_in.skipData(), due = m_restartInterval ? (mcus - 1) / m_restartInterval : 0;
        if (restarts != due && restarts != due + (m_restartInterval ? 1 : 0))
            return false;
        m_progressive.scans.push_back(std::move(s));
        return true;
    }

    MarkerReader m_in;
    WorkMeter& m_meter;
    ProgressiveFile& m_progressive;
    bool m_sawFrame = false;
    std::array<std::shared_ptr<const HuffmanTable>, 4> m_dcTables, m_acTables;
    std::array<std::array<quint16, 64>, 4> m_quant{};
    std::array<bool, 4> m_quantDefined{};
    unsigned m_restartInterval = 0;
    bool m_repeated = false; // a scan sends again what an earlier one sent
};

} // namespace

Result<EighthScaleSource::Opened> ProgressiveFile::read(const PictureFile& file, WorkMeter& meter, QSize atLeast)
{
    return ProgressiveFileReader(file, meter, *this).read(atLeast);
}

} // namespace fr::jpeg::eighth
