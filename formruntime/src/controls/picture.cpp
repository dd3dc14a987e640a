#include "formruntime/picture.h"

#include <new>

#include "controls/internals.h"
#include "pictures/picturedata.h"
#include "pictures/picturepath.h"

namespace fr {

std::string Picture::path() const { return m_data ? m_data->file().toStdString() : std::string(); }
int Picture::width() const { return m_data ? m_data->size().width() : 0; }
int Picture::height() const { return m_data ? m_data->size().height() : 0; }

namespace {

Picture failed(std::string_view path, const QString& why)
{
    try {
        return Internals::makeFailedPicture(warnPicture(path, why));
    } catch (const std::bad_alloc&) {
        return {}; // the words are not even to be had
    }
}

} // namespace

Picture LoadPicture(std::string_view path)
{
    // A picture that cannot be had is a warning, never an error that stops the handler.
    try {
        const std::optional<QString> file = resolvePicturePath(path);
        if (!file)
            return failed(path, QStringLiteral("no such file"));
        Result<PictureData> data = PictureData::read(*file, path);
        if (!data)
            return failed(path, data.why());
        return Internals::makePicture(std::make_shared<const PictureData>(std::move(*data)));
    } catch (const std::bad_alloc&) {
        return failed(path, QStringLiteral("not enough memory"));
    }
}

} // namespace fr
