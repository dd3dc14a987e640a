#pragma once
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

namespace fr {

namespace test {
struct PictureDataProbe;
}

// A picture file, open, with its header checked; its pixels are decoded only when a control
// shows it, at full size or straight at the size of a stretched frame.
class PictureData {
public:
    // Opens the file and reads its header; a failure when it is no regular file, no picture of
    // a format that is read, or its header claims more than a frame could ever need. asWritten
    // is the path as the program wrote it, for warnings.
    static Result<PictureData> read(const QString& file, std::string_view asWritten);

    const QString& file() const { return m_path; }
    const std::string& asWritten() const { return m_asWritten; }
    QSize size() const { return m_size; } // upright, as shown

    // A failure when the data is damaged, cannot be held within the decode budget or the memory
    // at hand (NoMemory), or the meter stopped it (cancelled, or more work than it allows: its
    // stop, as the failure's). Without a meter, the whole work budget with no flag. Safe on any
    // thread. Decoded in the calling thread's decoder process (decoderprocess.h), or here where
    // the decode place is this process.
    DecodeResult decodeFull(WorkMeter* meter = nullptr) const;
    DecodeResult decodeFitting(QSize target, WorkMeter* meter = nullptr) const; // upright, exactly target
    // The same, always in this process: what a decoder process does.
    DecodeResult decodeFullHere(WorkMeter* meter = nullptr) const;
    DecodeResult decodeFittingHere(QSize target, WorkMeter* meter = nullptr) const;

private:
    friend struct test::PictureDataProbe; // which tests the decoders' own scaling through decode
    friend class PictureHandover;         // the open file and its header, for the decoder process
    enum class Format { Bmp, Jpeg, Png, Qt };
    // What the file's first bytes and its header tell.
    struct Stored {
        Format format = Format::Jpeg;
        QByteArray qtFormat; // the Qt reader's name, for Format::Qt
        QSize size;          // as the file stores it
        int orientation = 1; // Exif orientation, 1 to 8
        QByteArray profile;  // the ICC profile a JPEG or PNG carries; a Qt reader's comes with the pixels
    };
    static Result<Stored> readStored(const PictureFile& file);
    // Upright, in sRGB, and at least atLeast in both directions where the picture is that large,
    // through the decoder's own scaling; an invalid atLeast is the picture's own size. area, when
    // given, is the part of the image the picture covers, in the image's pixels: a reduction by a
    // factor that does not divide the picture's size leaves a column and a row partial.
    DecodeResult decode(QSize atLeast, WorkMeter& meter, QRectF* area = nullptr) const;
    // The pixels as the format's decoder gives them, at least stored, their color profile, and
    // the factor the decoder reduced them by.
    DecodeResult decodeStored(QSize stored, WorkMeter& meter, QByteArray* profile, double* factor) const;
    DecodeResult decodeWithQt(WorkMeter& meter, QByteArray* profile) const;

    PictureData() = default;

    std::shared_ptr<const PictureFile> m_open;
    QString m_path;
    std::string m_asWritten;
    Stored m_stored;
    QSize m_size;
};

// The one warning line on standard error for a picture that cannot be shown. Returns its words
// without "warning: ", which the picture's place shows too.
QString warnPicture(std::string_view path, const QString& why);

} // namespace fr
