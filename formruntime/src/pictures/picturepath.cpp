/*
 * Finds the file a path means when its slashes or letter case differ from the disk's. It walks the
 * path part by part from the root or the current folder, so that "Pics\Logo.BMP" can find
 * "pics/logo.bmp", and gives nothing once a part has no match.
 */
#include "pictures/picturepath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace fr {

std::optional<QString> resolvePicturePath(std::string_view path)
{
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty())
        return std::nullopt;
    QString current = text.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QDir::currentPath();
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        const QDir dir(current);
        // An exact name wins over one differing in case. ".." is taken without a look at the disk,
        // as cleanPath drops the part before it from the text.
        if (part == QLatin1String("..") || QFileInfo::exists(dir.filePath(part))) {
            current = QDir::cleanPath(dir.filePath(part));
            continue;
        }
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const auto match = std::find_if(
            entries.begin(), entries.end(), [&](const QString& entry) { return entry.compare(part, Qt::CaseInsensitive) == 0; });
        if (match == entries.end())
            return std::nullopt;
        current = dir.filePath(*match);
    }
    return current;
}

} // namespace fr
