#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include "budget.h"
#include "picturefile.h"

namespace fr::bmp {

bool looksLikeBmp(const QByteArray& head);

// The picture's size from its header, or nullopt with the reason: an unreadable header, a size
// of none or beyond kMaxPixels, a depth or compression that is not read, or a run-length file
// whose data is too short to write that many pixels.
std::optional<QSize> readHeader(const PictureFile& file, QString* why);

// Decodes into Format_RGB32, top row first, whatever the file's row order. With atLeast valid,
// the picture is reduced by the largest whole factor that still covers atLeast in both
// directions (each pixel the mean of its block). Null with the reason when the data is damaged
// (it ends early, or leaves a pixel unwritten), when the decode would take more than budget
// bytes, or when cancel is set.
QImage decode(const PictureFile& file, QSize atLeast, qint64 budget, const CancelFlag* cancel, QString* why);

} // namespace fr::bmp
