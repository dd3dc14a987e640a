#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "budget.h"
#include "picturefile.h"

namespace fr {

namespace test {
struct PictureDataProbe;
}

// A picture file, open, with its header checked; its pixels are decoded only when a control
// shows it, at full size or straight at the size of a stretched frame.
class PictureData {
public:
    // Opens the file and reads its header; nullopt with a reason when it is no regular file, no
    // picture of a format that is read, or its header claims more than a frame could ever need.
    // asWritten is the path as the program wrote it, for warnings.
    static std::optional<PictureData> read(const QString& file, std::string_view asWritten, QString* why);

    const QString& file() const { return m_path; }
    const std::string& asWritten() const { return m_asWritten; }
    QSize size() const { return m_size; } // upright, as shown

    // Null with a reason when the data is damaged, cannot be held within the decode budget or
    // the memory at hand, or the meter stopped it (cancelled, or more work than it allows; its
    // stop() tells which). Without a meter, the whole work budget with no flag. Safe on any
    // thread.
    QImage decodeFull(QString* why, WorkMeter* meter = nullptr) const;
    QImage decodeFitting(QSize target, QString* why, WorkMeter* meter = nullptr) const; // upright, exactly target

private:
    friend struct test::PictureDataProbe; // which tests the decoders' own scaling through decode
    enum class Format { Bmp, Jpeg, Qt };
    // The format the file's first bytes tell, and the size its header gives as stored.
    bool readStoredHeader(QString* why);
    // Upright and at least atLeast in both directions where the picture is that large, through
    // the decoder's own scaling; an invalid atLeast is the picture's own size.
    QImage decode(QSize atLeast, QString* why, WorkMeter& meter) const;
    QImage decodeWithQt(QString* why, WorkMeter& meter) const;

    std::shared_ptr<const PictureFile> m_open;
    QString m_path;
    std::string m_asWritten;
    Format m_format = Format::Jpeg;
    QByteArray m_qtFormat; // the Qt reader's name, for Format::Qt
    QSize m_stored;        // as the file stores it
    int m_orientation = 1; // Exif orientation, 1 to 8
    QSize m_size;
};

// The one warning line on standard error for a picture that cannot be shown.
void warnPicture(std::string_view path, const QString& why);

} // namespace fr
