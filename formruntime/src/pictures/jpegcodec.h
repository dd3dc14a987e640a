#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

#include "budget.h"
#include "picturefile.h"

namespace fr::jpeg {

// Encoders write a few dozen scans at most; a file with more only burns time.
constexpr int kMaxScans = 500;

struct Header {
    QSize stored;        // as the file stores it, before the orientation tag turns it
    int orientation = 1; // the Exif orientation tag, 1 to 8; 1 when absent
};

bool looksLikeJpeg(const QByteArray& head);

// Nullopt with a reason when the header cannot be read. Reads the file only up to the first scan.
std::optional<Header> readHeader(const PictureFile& file, QString* why);

// Decodes through libjpeg's own scaling at the smallest M/8 (M = 1 to 8) whose result covers
// atLeast, both in stored orientation; an invalid atLeast decodes at full size. The file is read
// as a stream and only up to the end of the picture data. Null with a reason when the data is
// damaged or ends early, when the output plus the decoder's working memory would exceed budget
// bytes (refused before it is taken), beyond kMaxScans scans, or when cancel is set. libjpeg's
// messages never reach the terminal. A progressive picture decoded at an eighth is read for just
// the terms that decode uses (eighthscalesource.h); read, when given, tells which way it went.
enum class Read { Whole, ForAnEighth };
QImage decode(const PictureFile& file, QSize atLeast, qint64 budget, const CancelFlag* cancel, QString* why,
              Read* read = nullptr);

} // namespace fr::jpeg
