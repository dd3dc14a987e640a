#include "pictures/jpegheaderwalk.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>

namespace fr::jpeg {
namespace {

// The orientation tag (0x0112) of IFD0 in an Exif APP1 segment; 1 when there is none.
int exifOrientation(const unsigned char* data, unsigned length)
{
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const unsigned size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](unsigned at) { return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at); };
    auto u32 = [&](unsigned at) { return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at); };
    const quint32 ifd = u32(4);
    if (ifd > size - 2)
        return 1;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const quint64 entry = quint64(ifd) + 2 + quint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (u16(unsigned(entry)) == 0x0112) {
            const int value = u16(unsigned(entry) + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The file's bytes where the header walk lands, a small window at a time: a segment hopped
// over is never read.
class Window {
public:
    explicit Window(const PictureFile& file) : m_file(file) {}
    int byteAt(qint64 at)
    {
        if (at < m_start || at >= m_start + m_length) {
            m_start = at;
            m_length = std::max<qint64>(m_file.read(at, m_bytes, sizeof m_bytes), 0);
            if (m_length == 0)
                return -1;
        }
        return m_bytes[at - m_start];
    }

private:
    const PictureFile& m_file;
    uchar m_bytes[4096];
    qint64 m_start = 0, m_length = 0;
};

// The pieces of an ICC profile, by their number from 1, as APP2 segments bring them: a body that
// begins so, then the piece's number and the count of pieces.
class ProfilePieces {
public:
    void take(const QByteArray& body)
    {
        if (!body.startsWith(kIccPiece) || body.size() < kIccPiece.size() + 2)
            return;
        const int number = uchar(body[kIccPiece.size()]), count = uchar(body[kIccPiece.size() + 1]);
        if (m_count == 0)
            m_count = count;
        if (count == m_count && number >= 1 && number <= count)
            m_pieces[number] = body.mid(kIccPiece.size() + 2);
    }
    // The profile, when all pieces are there and agree on their count; none otherwise.
    QByteArray whole() const
    {
        if (m_count == 0 || int(m_pieces.size()) != m_count)
            return {};
        QByteArray profile;
        for (const auto& [number, piece] : m_pieces)
            profile += piece;
        return profile;
    }

private:
    inline static const QByteArray kIccPiece{"ICC_PROFILE\0", 12};
    std::map<int, QByteArray> m_pieces;
    int m_count = 0;
};

bool isFrameMarker(int marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

} // namespace

// From the start marker to the first scan's header, segment by segment.
Result<HeaderWalk> walkHeader(const PictureFile& file)
{
    Window bytes(file);
    HeaderWalk walk;
    qint64 at = 2, stray = 0, exifRead = 0, profileRead = 0;
    bool frame = false;
    ProfilePieces profile;
    for (int segments = 0;; ++segments) {
        if (segments > kMaxHeaderSegments || at > kMaxHeaderBytes)
            return Failure{
                QStringLiteral("no picture data within %1 segments or %2 MiB").arg(kMaxHeaderSegments).arg(kMaxHeaderBytes >> 20)};
        // A marker is 0xFF and a code; further 0xFF before it are fill, anything else stray.
        int marker = -1;
        while (marker < 0) {
            const int b = bytes.byteAt(at);
            if (b < 0)
                return Failure{QStringLiteral("the file ends before its picture data")};
            const int next = b == 0xFF ? bytes.byteAt(at + 1) : -1;
            if (b == 0xFF && next > 0 && next != 0xFF) {
                marker = next;
                at += 2;
            } else if (++stray > kMaxStrayBytes)
                return Failure{QStringLiteral("more than %1 bytes of fill where its markers should be").arg(kMaxStrayBytes)};
            else {
                ++at;
            }
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // no length
        if (marker == 0xD8 || marker == 0xD9)
            return Failure{QStringLiteral("no picture data before its end marker")};
        const int high = bytes.byteAt(at), low = bytes.byteAt(at + 1);
        const qint64 length = high < 0 || low < 0 ? -1 : (high << 8) | low;
        if (length < 2)
            return Failure{QStringLiteral("a marker segment of no length")};
        if (marker == 0xE1 && walk.orientation == 1 && exifRead < kMaxExifBytes) {
            QByteArray body(qsizetype(length - 2), Qt::Uninitialized);
            const qint64 got = file.read(at + 2, body.data(), body.size());
            exifRead += body.size();
            if (got > 0)
                walk.orientation = exifOrientation(reinterpret_cast<const uchar*>(body.constData()), unsigned(got));
        }
        if (marker == 0xE2 && profileRead + length <= kMaxProfileBytes) {
            QByteArray body(qsizetype(length - 2), Qt::Uninitialized);
            profileRead += length;
            if (file.read(at + 2, body.data(), body.size()) == body.size())
                profile.take(body);
        }
        frame = frame || isFrameMarker(marker);
        at += length;
        if (marker == 0xDA) {
            if (!frame)
                return Failure{QStringLiteral("a scan before the frame header")};
            walk.end = at;
            walk.profile = profile.whole();
            return walk;
        }
    }
}

} // namespace fr::jpeg
