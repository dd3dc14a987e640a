#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <string_view>

namespace fr {

// A picture file read into memory with its header checked; its pixels are decoded only when a
// control shows it, at full size or straight at the size of a stretched frame.
class PictureData {
public:
    // Reads and checks the file; nullopt with a reason when it is no BMP or JPEG picture or
    // its header claims more than a frame could ever need.
    static std::optional<PictureData> read(const QString& file, QString* why);

    const QString& file() const { return m_file; }
    QSize size() const { return m_size; } // upright, as shown

    // Null with a reason when the data is damaged or ends early.
    QImage decodeFull(QString* why) const;
    QImage decodeFitting(QSize target, QString* why) const; // upright, scaled to exactly target
    // Upright and at least target in both directions where the picture is that large, through
    // the JPEG decoder's own scaling; a BMP decodes at full size.
    QImage decodeCovering(QSize target, QString* why) const;

    // What a control keeps once it shows the picture: the file and its size, not the file's
    // bytes. Shown again elsewhere, it reads the file anew.
    PictureData withoutBytes() const;

private:
    enum class Format { Bmp, Jpeg };
    QImage decode(QSize atLeast, QString* why) const;

    QString m_file;
    QByteArray m_bytes;
    Format m_format = Format::Jpeg;
    QSize m_stored;        // as the file stores it
    int m_orientation = 1; // Exif orientation, 1 to 8
    QSize m_size;
};

// The one warning line on standard error for a picture that cannot be shown.
void warnPicture(std::string_view path, const QString& why);

} // namespace fr
