#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

namespace fr::jpeg {

struct Header {
    QSize stored;        // as the file stores it, before the orientation tag turns it
    int orientation = 1; // the Exif orientation tag, 1 to 8; 1 when absent
    QByteArray profile;  // the ICC profile of its APP2 segments, whole and in order; or none
};

bool looksLikeJpeg(const QByteArray& head);

// A failure when the header cannot be read. Reads the file only up to the first scan, hopping
// over each marker segment by its length, and gives up on a file that holds more than a few KiB
// of anything else (fill) where its markers should be.
Result<Header> readHeader(const PictureFile& file);

// Decodes through libjpeg's own scaling at the smallest M/8 (M = 1 to 8) whose result covers
// atLeast, both in stored orientation; an invalid atLeast decodes at full size. The file is read
// as a stream and only up to the end of the picture data. A failure when the data is damaged or
// ends early, when the output plus the decoder's working memory would exceed budget bytes
// (refused before it is taken), when the memory is not there, beyond kMaxScans scans, or when the
// meter stops it: each scan is counted as it starts, the output pass before it, and reading a
// unit for every 64 bytes; the meter is looked at once per row of blocks. libjpeg's messages
// never reach the terminal. A progressive picture decoded at an eighth is read for just the
// terms that decode uses (eighthscalesource.h), its own work counted as it goes; read, when
// given, tells which way it went, and eighths the M it was decoded at.
enum class Read { Whole, ForAnEighth };
DecodeResult decode(const PictureFile& file, QSize atLeast, qint64 budget, WorkMeter& meter, Read* read = nullptr, int* eighths = nullptr);

} // namespace fr::jpeg
