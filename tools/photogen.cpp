// Draws the nature album's sample photographs: FOLDER/<theme>/1.jpg .. 3.jpg for the four
// themes, at a photograph's size, so that decoding at the frame's size matters.
//   photogen FOLDER

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "photos.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: photogen FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    for (int theme = 0; theme < photos::kThemes; ++theme) {
        const QString folder = root.filePath(photos::themeFolder(theme));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "photogen: cannot make %s\n", qPrintable(folder));
            return 1;
        }
        for (int number = 1; number <= 3; ++number) {
            const QString file = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(number));
            if (!photos::draw(theme, number, QSize(1600, 1200)).save(file, "JPEG", 88)) {
                std::fprintf(stderr, "photogen: cannot write %s\n", qPrintable(file));
                ok = false;
            }
        }
    }
    return ok ? 0 : 1;
}
