#pragma once
#include <QString>
#include <optional>
#include <string_view>

namespace fr {

// The file a picture path names: "\" or "/" between parts, relative paths from the working
// directory, each part taken with its exact letter case when it exists and otherwise matched
// case-insensitively in its folder. Empty when no such file or folder exists.
std::optional<QString> resolvePicturePath(std::string_view path);

} // namespace fr
