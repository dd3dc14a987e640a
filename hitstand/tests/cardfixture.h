#pragma once
#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <string>

#include <formruntime/image.h>

// The Rnd value whose card draw gives card (2..13): the middle of the card's twelfth of [0, 1),
// so Int(r * 12) + 2 gives card exactly.
inline float rndForCard(int card) { return (static_cast<float>(card - 2) + 0.5f) / 12.0f; }

// The file name of the picture an image holds; empty for none.
inline std::string pictureOf(const fr::Image& image)
{
    const std::string path = image.picture().path();
    return path.substr(path.rfind('/') + 1);
}

// Small card pictures of a color each, in "карты" below the given folder, as the game reads them.
inline bool writeCardPictures(const QString& folder)
{
    if (!QDir(folder).mkpath("карты"))
        return false;
    for (int v : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}) {
        QImage card(81, 121, QImage::Format_RGB32);
        card.fill(QColor::fromHsv(v * 20, 200, 200));
        if (!card.save(QDir(folder).filePath(QString("карты/1_%1.bmp").arg(v)), "BMP"))
            return false;
    }
    return true;
}
