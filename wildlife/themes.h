#pragma once
#include <array>
#include <cstddef>
#include <string_view>

// The album's theme table: for each row index, the row's text in the list and its three
// pictures, left to right, exactly as they are named. The window, its tests, the sample
// photographs and the benchmark take them from here.
struct Theme {
    const char* name;
    std::array<const char*, 3> pictures;
};

inline constexpr std::array<Theme, 4> Themes = {{
    {"Тигры", {"фото\\тигры\\1.jpg", "фото\\тигры\\2.jpg", "фото\\тигры\\3.jpg"}},
    {"Попугаи", {"фото\\попугаи\\1.jpg", "фото\\попугаи\\2.jpg", "фото\\попугаи\\3.jpg"}},
    {"Обезьяны", {"фото\\Обезьяны\\1.jpg", "фото\\Обезьяны\\2.jpg", "фото\\Обезьяны\\3.jpg"}},
    {"Собаки", {"фото\\Собаки\\1.jpg", "фото\\Собаки\\2.jpg", "фото\\Собаки\\3.jpg"}},
}};

// The folder of a row's pictures below "фото", letter for letter ("тигры").
constexpr std::string_view themeFolder(std::size_t row)
{
    std::string_view path = Themes.at(row).pictures[0];
    path.remove_prefix(path.find('\\') + 1);
    return path.substr(0, path.find('\\'));
}
