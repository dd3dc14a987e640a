#include "pictures/qtwork.h"

#include <QString>
#include <cctype>
#include <cstring>

#include "pictures/gifframe.h"
#include "pictures/tiffdirectory.h"

namespace fr::qtwork {
namespace {

palettes::ReadAt readerOf(const PictureFile& file)
{
    return [&file](qint64 at, char* data, qint64 n) { return file.read(at, data, n); };
}

bool isPnm(const QByteArray& format) { return format == "pbm" || format == "pgm" || format == "ppm"; }

// Whether a PNM's header is whole within head: its magic, then its width, height and (but for
// a PBM) its largest sample, each after space and comments. A character that belongs to no
// header ends the look too: Qt's reader refuses the file there.
bool pnmHeaderWithin(const QByteArray& head)
{
    const bool bitmap = head.size() > 1 && (head[1] == '1' || head[1] == '4');
    const int numbers = bitmap ? 2 : 3;
    int found = 0;
    for (qsizetype at = 2; at < head.size() && found < numbers;) {
        const auto c = uchar(head[at]);
        if (c == '#') {
            const qsizetype end = head.indexOf('\n', at);
            if (end < 0)
                return false;
            at = end + 1;
        } else if (std::isspace(c)) {
            ++at;
        } else if (std::isdigit(c)) {
            while (at < head.size() && std::isdigit(uchar(head[at])))
                ++at;
            ++found;
        } else {
            return true;
        }
    }
    return found == numbers;
}

// The pieces of a JPEG-compressed TIFF, each a JPEG stream of its own, that libjpeg decodes in
// one call of libtiff's: each must be of one pass over its blocks a component, as every writer
// makes them, for its work to be what its pixels tell. False, with why, for a piece that is
// progressive, arithmetic-coded, or of more scans than components.
bool jpegPiecesSequential(const PictureFile& file, const tiff::Directory& d, WorkMeter& meter, QString* why)
{
    for (size_t i = 0; i < d.offsets.size(); ++i) {
        QByteArray piece(qsizetype(d.lengths[i]), Qt::Uninitialized);
        if (!meter.spend(piece.size() / kFileBytesPerUnit + 1))
            return false;
        if (file.read(d.offsets[i], piece.data(), piece.size()) != piece.size())
            continue; // cut short: libtiff finds it
        const auto* p = reinterpret_cast<const uchar*>(piece.constData());
        const qsizetype n = piece.size();
        int scans = 0;
        for (qsizetype at = 0; at + 1 < n;) {
            const void* ff = std::memchr(p + at, 0xFF, size_t(n - at));
            if (!ff)
                break;
            at = static_cast<const uchar*>(ff) - p;
            const int marker = at + 1 < n ? p[at + 1] : -1;
            if (marker == 0xD9)
                break;
            if (marker == 0xFF || marker == 0x00 || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += marker == 0xFF ? 1 : 2; // fill, a stuffed byte, the start, a restart marker
                continue;
            }
            const qint64 length = at + 3 < n ? (p[at + 2] << 8 | p[at + 3]) : 0;
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame && marker != 0xC0 && marker != 0xC1) {
                *why = QStringLiteral("a TIFF whose JPEG data is progressive or arithmetic-coded");
                return false;
            }
            if (marker == 0xDA && ++scans > 4) {
                *why = QStringLiteral("a TIFF whose JPEG data has more scans than components");
                return false;
            }
            // Past the segment; after a scan's header, its data runs to the next marker.
            at += 2 + std::max<qint64>(length, 2);
        }
    }
    return true;
}

// What libwebp's decode of all the pixels costs: a lossy picture's coded data about 42 ns a
// byte and 2.3 ns a pixel, a lossless one's 7.3 ns a pixel and 2 ns a byte; an extended file
// (alpha, animation, a profile) may hold either.
qint64 webpWork(const QByteArray& head, qint64 pixels, qint64 bytes) // NOLINT(bugprone-easily-swappable-parameters): a picture's two sizes
{
    const QByteArray kind = head.mid(12, 4);
    const qint64 lossy = bytes * kWebpLossyUnits / kWebpLossyBytes, lossless = bytes / kWebpLosslessBytesPerUnit;
    if (kind == "VP8 ")
        return lossy + pixels / kWebpLossyPixelsPerUnit;
    if (kind == "VP8L")
        return lossless + pixels / kWebpLosslessPixelsPerUnit;
    return lossy + pixels / kWebpLosslessPixelsPerUnit;
}

} // namespace

Result<bool> headerFits(const PictureFile& file, const QByteArray& format)
{
    if (isPnm(format) && file.size() > kMaxPnmHeaderBytes && !pnmHeaderWithin(file.head(kMaxPnmHeaderBytes)))
        return Failure{QStringLiteral("no PNM header within %1 KiB").arg(kMaxPnmHeaderBytes >> 10)};
    tiff::Directory d;
    if (format == "tiff" && tiff::readDirectory(readerOf(file), file.size(), &d) && d.pieces > kMaxTiffPieces) {
        const QString why = QStringLiteral("more strips or tiles than any writer makes (%1, at most %2)");
        return Failure{why.arg(d.pieces).arg(kMaxTiffPieces)};
    }
    return true;
}

Result<Reading> reading(const PictureFile& file, const QByteArray& format, QSize size, WorkMeter& meter)
{
    const palettes::ReadAt read = readerOf(file);
    const qint64 pixels = qint64(size.width()) * size.height();
    Reading r;
    r.work = file.size() / kFileBytesPerUnit + pixels / kQtPixelsPerUnit;
    if (format == "gif") {
        r.splices = palettes::fillOutGif(read, file.size());
        const gif::FirstFrame frame = gif::firstFrame(read, file.size(), meter);
        if (frame.stopped)
            return Failure::of(meter);
        r.splices.insert(r.splices.end(), frame.cut.begin(), frame.cut.end());
        r.work += std::max<qint64>(0, frame.pixels - pixels) / kQtPixelsPerUnit;
    } else if (format == "tiff") {
        tiff::Directory d;
        if (tiff::readDirectory(read, file.size(), &d)) {
            r.work += std::min(d.pieces, kMaxTiffPieces) * kTiffPieceUnits;
            QString why;
            if (d.compression == tiff::kJpegCompression && d.pieces <= kMaxTiffPieces && tiff::readDirectory(read, file.size(), &d, true)
                && !jpegPiecesSequential(file, d, meter, &why))
                return why.isEmpty() ? Failure::of(meter) : Failure{why};
        }
    } else if (format == "webp") {
        r.work = file.size() / kFileBytesPerUnit + webpWork(file.head(16), pixels, file.size());
    } else if (isPnm(format)) {
        // The plain (text) kinds, a number for each sample, which Qt's reader takes a
        // character at a time.
        const QByteArray head = file.head(2);
        if (head == "P1" || head == "P2" || head == "P3")
            r.work += file.size() / kPnmTextBytesPerUnit;
    }
    return r;
}

} // namespace fr::qtwork
