#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace fr {

class PictureData;
class Internals;

// A loaded picture, or none. Cheap to copy: copies share the picture.
class Picture {
public:
    Picture() = default;
    bool isNone() const { return !m_data; }
    std::string path() const; // the file it came from; empty for none
    int width() const;        // pixels, 0 for none
    int height() const;

private:
    friend class Internals; // the runtime's way to the data
    explicit Picture(std::shared_ptr<const PictureData> data) : m_data(std::move(data)) {}
    std::shared_ptr<const PictureData> m_data;
};

// The BMP or JPEG picture in a file, told apart by content. A relative path counts from the
// working directory, "\" separates its parts, and a part that does not exist with its exact
// letter case is matched case-insensitively in its folder. A file that is missing, is a folder,
// is no BMP or JPEG picture or whose header claims an impossible size gives none and one warning
// line on standard error. The pixels are decoded when an image shows the picture, a stretched
// one straight at its own size; data found damaged then (a truncated file) leaves that image
// with no picture and gives the one warning line.
Picture LoadPicture(std::string_view path);

} // namespace fr
