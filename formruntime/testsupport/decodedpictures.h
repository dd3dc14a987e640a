#pragma once
// Pictures decoded in tests: a file as the runtime opens it, and decoded pictures compared as
// the runtime holds them (format, size and every stored pixel).

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "pictures/picturefile.h"

namespace fr::test {

// Bytes written to a file in a folder of their own, and opened as the runtime opens pictures.
class PictureOnDisk {
public:
    explicit PictureOnDisk(const QByteArray& bytes);
    QString path() const { return m_dir.filePath("picture"); }
    const PictureFile& file() const { return *m_file; }
    bool isOpen() const { return m_file != nullptr; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<const PictureFile> m_file;
};

// The first difference, or an empty string when the pictures are the same. 32-bit pictures are
// compared word for word, premultiplied values as stored.
QString pictureDifference(const QImage& got, const QImage& want);

// The definition of a reduced picture: each pixel the rounded mean of the k x k block from the
// top left, edge blocks the mean of what they hold; of premultiplied values where there is alpha.
QImage blockMeans(const QImage& source, int k);

} // namespace fr::test

#define FR_COMPARE_PICTURES(got, want)                                                                                                     \
    do {                                                                                                                                   \
        const QString frDiff = fr::test::pictureDifference(got, want);                                                                     \
        QVERIFY2(frDiff.isEmpty(), qPrintable(frDiff));                                                                                    \
    } while (false)
