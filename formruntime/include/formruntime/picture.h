#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace fr {

class PictureData;
class Internals;

// A loaded picture, or none. Cheap to copy: copies share the picture. None that stands for a
// picture that could not be had keeps why, and an image given it shows a broken-picture sign.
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
    explicit Picture(std::string failure) : m_failure(std::move(failure)) {}
    std::shared_ptr<const PictureData> m_data;
    std::string m_failure; // for none: the warning's words, or empty
};

// The picture in a file, told apart by content: JPEG, BMP, or a still format Qt reads (PNG,
// GIF, TIFF, WebP, PBM/PGM/PPM). A relative path counts from the working directory, "\"
// separates its parts, and a part that does not exist with its exact letter case is matched
// case-insensitively in its folder. Only a regular file is read, and only its header here. A
// file that is missing or no regular file, no picture of those formats, or whose header claims
// more than the pixel cap gives none and one warning line on standard error. The pixels are
// decoded when an image shows the picture, within a budget of memory; data found damaged then,
// or a picture beyond the budget, leaves that image with no picture and gives the one warning
// line. Either way the image shows a small broken-picture sign in its place, with the warning's
// words as its tooltip. Nothing here throws, also when memory runs out.
Picture LoadPicture(std::string_view path);

} // namespace fr
