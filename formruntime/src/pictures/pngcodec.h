#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

namespace fr::png {

bool looksLikePng(const QByteArray& head);

struct Header {
    QSize size;
    QByteArray profile; // the color profile of its iCCP chunk, or none
};

// The picture's size and profile from its header, or the failure: a damaged or cut header, one
// that libpng refuses (a size of none, an unknown depth, color type or interlace method, a
// palette picture with no palette), or no picture data within kMaxHeaderBytes. A profile that
// libpng refuses (damaged, larger than kMaxProfileBytes, of colors the picture has not) is none.
Result<Header> readHeader(const PictureFile& file);

// Decodes every kind of PNG (depths 1 to 16, grey, grey with alpha, RGB, RGBA, palette with its
// transparency, interlaced or not) into Format_RGB32, or into Format_ARGB32_Premultiplied where
// the file can hold transparency: an alpha channel, a transparent color, or a palette entry
// that is not opaque. Gamma and color profiles are not applied here (a profile is, where all
// formats meet). An index past the palette
// shows opaque black. Sixteen-bit samples are premultiplied at sixteen bits and then rounded
// to eight. With atLeast valid the picture is reduced as BlockRows::factor says, each pixel
// the mean of its block. The file is read only to the end of its picture data. A failure when
// the data is damaged or ends early, when the image and the decoder's rows would take more than
// budget bytes (refused before anything is decoded), when the memory is not there (NoMemory), or
// when the meter stops it: every row is counted before it is decoded, and reading a unit for
// every 64 bytes. libpng's messages never reach the terminal.
// With Alpha::Straight, a picture with transparency at its own size comes as Format_ARGB32,
// its colors as the file holds them, for a color profile to convert before they are
// premultiplied; reduced, it is premultiplied all the same.
enum class Alpha { Premultiplied, Straight };
DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter& meter, Alpha alpha = Alpha::Premultiplied);

} // namespace fr::png
