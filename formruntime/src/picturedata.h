#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <string_view>

namespace fr {

// A picture file read into memory and checked, decoded when a control shows it: at full size,
// or straight at the size of a stretched frame.
class PictureData {
public:
    // Reads and checks the file; nullopt with a reason when it is no BMP or JPEG picture.
    static std::optional<PictureData> read(const QString& file, QString* why);

    const QString& file() const { return m_file; }
    QSize size() const { return m_size; } // upright, as shown
    QImage decodeFull() const;
    QImage decodeFitting(QSize target) const; // scaled to exactly target

private:
    QImage decode(QSize decodeSize) const;

    QString m_file;
    QByteArray m_bytes;
    QByteArray m_format;
    QSize m_size;
};

// The one warning line on standard error for a picture that cannot be shown.
void warnPicture(std::string_view path, const QString& why);

} // namespace fr
