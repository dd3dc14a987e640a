#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace fr::jpeg {

struct Header {
    QSize stored;        // as the file stores it, before the orientation tag turns it
    int orientation = 1; // the Exif orientation tag, 1 to 8; 1 when absent
};

bool looksLikeJpeg(const QByteArray& bytes);

// Nullopt with a reason when the header cannot be read.
std::optional<Header> readHeader(const QByteArray& bytes, QString* why);

// Decodes through libjpeg's own scaling at the smallest M/8 (M = 1 to 8) whose result covers
// atLeast, both in stored orientation; an invalid atLeast decodes at full size. Null with a
// reason when the data is damaged or ends early; libjpeg's messages never reach the terminal.
QImage decode(const QByteArray& bytes, QSize atLeast, QString* why);

} // namespace fr::jpeg
