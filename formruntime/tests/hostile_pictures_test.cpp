#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "frtest.h"

namespace {

const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 3000, 3000, {}, {}, -1},
    {"Image1", fr::Kind::Image, "", 0, 0, 1500, 1500, {}, {.borderStyle = 1, .stretch = true}, -1},
    {"Image2", fr::Kind::Image, "", 1500, 0, 1500, 1500, {}, {}, -1},
};

QByteArray encoded(const char* format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header for a 24-bit picture of the given size, with no pixels after it.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray h(54, '\0');
    auto put32 = [&](int at, quint32 v) { for (int i = 0; i < 4; ++i) h[at + i] = char((v >> (8 * i)) & 0xFF); };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    h[26] = 1;
    h[28] = 24;
    return h;
}

// A real JPEG whose frame header is changed to claim another size.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray bytes = encoded("JPEG");
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

int linesOf(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

} // namespace

class HostilePicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { QDir::setCurrent(m_old); }
    void refusedCleanly_data();
    void refusedCleanly();
    void unreadableFile();

private:
    void write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
    QString m_old;
};

void HostilePicturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray bmp = encoded("BMP");
    write("good.jpg", jpeg);
    write("empty.jpg", {});
    write("truncated.jpg", jpeg.left(jpeg.size() / 2));
    write("truncated.bmp", bmp.left(bmp.size() / 2));
    write("png.bmp", encoded("PNG"));
    write("huge.bmp", bmpHeader(100000, 100000));
    write("huge.jpg", jpegClaiming(65535, 65535)); // the most a JPEG frame header can claim
    write("text.jpg", "no picture at all");
    QVERIFY(QDir().mkdir("folder.jpg"));
}

void HostilePicturesTest::write(const QString& name, const QByteArray& bytes)
{
    QFile f(m_dir.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void HostilePicturesTest::refusedCleanly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("stretched");
    const char* const files[] = {"empty.jpg", "truncated.jpg", "truncated.bmp", "png.bmp", "folder.jpg",
                                 "huge.bmp", "huge.jpg", "text.jpg", "missing.jpg"};
    for (const char* file : files) {
        QTest::addRow("%s stretched", file) << QString(file) << true;
        QTest::addRow("%s own size", file) << QString(file) << false;
    }
}

void HostilePicturesTest::refusedCleanly()
{
    QFETCH(QString, file);
    QFETCH(bool, stretched);
    fr::Form form(kLayout);
    fr::Image& image = form.image(stretched ? "Image1" : "Image2");
    image.setPicture(fr::LoadPicture("good.jpg"));
    const long before = fr::test::residentKib();
    QElapsedTimer clock;
    clock.start();
    std::string warnings;
    {
        fr::test::StderrCapture err;
        image.setPicture(fr::LoadPicture(file.toStdString()));
        warnings = err.text();
    }
    QVERIFY2(clock.elapsed() < 5000, "a hostile picture must not hang the program");
    if (!fr::test::underSanitizer())
        QVERIFY2(fr::test::residentKib() - before < 32 * 1024, "memory stays bounded");
    QVERIFY(image.picture().isNone());
    QCOMPARE(linesOf(warnings), 1);
    QVERIFY2(warnings.find(file.toStdString()) != std::string::npos, warnings.c_str());
    // The program goes on: the next good picture shows.
    image.setPicture(fr::LoadPicture("good.jpg"));
    QVERIFY(!image.picture().isNone());
}

void HostilePicturesTest::unreadableFile()
{
    write("locked.jpg", encoded("JPEG"));
    QVERIFY(QFile::setPermissions(m_dir.filePath("locked.jpg"), QFileDevice::Permissions()));
    // Root reads every file, so the check runs as an ordinary user in a child process.
    const int status = fr::test::runInChild([] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        fr::test::StderrCapture err;
        const fr::Picture picture = fr::LoadPicture("locked.jpg");
        const std::string text = err.text();
        return picture.isNone() && linesOf(text) == 1 && text.find("locked.jpg") != std::string::npos ? 0 : 1;
    });
    QCOMPARE(status, 0);
}

FR_TEST_MAIN(HostilePicturesTest)
#include "hostile_pictures_test.moc"
