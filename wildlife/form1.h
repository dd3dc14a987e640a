#pragma once
#include <formruntime/form.h>

#include <array>

// The nature album: four themes in a list, three photographs of the chosen one.
class Form1 : public fr::Form {
public:
    Form1();

    // Row index -> the three pictures of that theme, left to right, exactly as they are named.
    static constexpr std::array<std::array<const char*, 3>, 4> ThemePictures = {{
        {"фото\\тигры\\1.jpg", "фото\\тигры\\2.jpg", "фото\\тигры\\3.jpg"},
        {"фото\\попугаи\\1.jpg", "фото\\попугаи\\2.jpg", "фото\\попугаи\\3.jpg"},
        {"фото\\Обезьяны\\1.jpg", "фото\\Обезьяны\\2.jpg", "фото\\Обезьяны\\3.jpg"},
        {"фото\\Собаки\\1.jpg", "фото\\Собаки\\2.jpg", "фото\\Собаки\\3.jpg"},
    }};

private:
    void fillList();
    void showTheme();

    fr::CommandButton& Command1;
    fr::ListBox& List1;
    fr::Image& Image1;
    fr::Image& Image2;
    fr::Image& Image3;
    fr::Label& Label3;
};
