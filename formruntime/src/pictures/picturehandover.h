#pragma once
#include <QByteArray>
#include <QSize>
#include <memory>

#include "pictures/picturedata.h"
#include "pictures/picturefile.h"

namespace fr {

// A picture crossing to the decoder process: on the program's side the file it opened and what
// its header told, and on the decoder's side the same PictureData made again from them, which
// decodes with the same decoders. The decoder takes the header as the program read it and never
// reads one of its own.
class PictureHandover {
public:
    struct Header {
        int format = 0;      // PictureData's format, as a number
        QByteArray qtFormat; // Qt's reader, for a format read through Qt
        QSize stored;        // as the file stores it
        int orientation = 1; // Exif orientation, 1 to 8
        qint64 fileSize = 0; // as the program opened it
        QByteArray profile;  // the ICC profile the header read, at most kMaxProfileBytes
    };

    static const PictureFile& fileOf(const PictureData& data) { return *data.m_open; }
    static Header headerOf(const PictureData& data);
    // The picture of file as header tells it; a failure for a header no program would send.
    static Result<PictureData> remade(std::shared_ptr<const PictureFile> file, const Header& header);
};

} // namespace fr
