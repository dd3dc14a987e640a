// bmpseeds FOLDER: writes one small BMP file per variant the decoder reads or refuses, as
// FOLDER/bmp_<variant>.bmp, the picture fuzzer's seed corpus.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "bmpfiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpseeds FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "bmpseeds: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const fr::test::BmpVariant& variant : fr::test::bmpVariants()) {
        QFile f(folder.filePath(QStringLiteral("bmp_%1.bmp").arg(variant.name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(variant.bytes) != variant.bytes.size()) {
            std::fprintf(stderr, "bmpseeds: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
