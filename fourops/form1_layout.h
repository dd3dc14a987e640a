#pragma once
#include <formruntime/layout.h>

// The calculator. Twips, points and colors as the layout table writes them; the option
// buttons count from the top-left corner of Frame1.
// The table keeps its columns.
// clang-format off
inline constexpr fr::Row Form1Layout[] = {
//   name         kind                     caption            left   top  width height  font                                           other properties                                                                tab
    {"Form1",     fr::Kind::Form,          "Form1",             60,  450, 9120, 5400, {},                                              {.fore = 0x0080FFFF},                                                            -1},
    {"Label6",    fr::Kind::Label,         "Калькулятор",     3240,  240, 3915,  750, {"Arial Black", 26.25, fr::BoldItalic, 204},     {.fore = 0x000000FF, .autoSize = true, .backStyle = fr::BackStyle::Transparent}, 13},
    {"Label3",    fr::Kind::Label,         "Число 1",          480, 1080, 1215,  375, {"Arial", 14.25, fr::BoldItalic, 204},           {.fore = 0x00FF0000, .backStyle = fr::BackStyle::Transparent},                    9},
    {"Text1",     fr::Kind::TextBox,       "",                 360, 1680, 1455,  615, {"Arial Black", 14.25, fr::BoldItalic, 204},     {.fore = 0x000000C0},                                                             0},
    {"Label4",    fr::Kind::Label,         "Число 2",          360, 2640, 1335,  375, {"Arial", 14.25, fr::BoldItalic, 204},           {.fore = 0x00FF0000, .backStyle = fr::BackStyle::Transparent},                   10},
    {"Text2",     fr::Kind::TextBox,       "",                 360, 3240, 1455,  615, {"Arial Black", 14.25, fr::BoldItalic, 204},     {.fore = 0x000000C0},                                                             1},
    {"Frame1",    fr::Kind::Frame,         "Оператор!",       2040, 1080, 3255, 3375, {"Courier New CYR", 20.25, fr::BoldItalic, 204}, {.fore = 0x00FF0000},                                                             2},
    {"Option1",   fr::Kind::OptionButton,  "Сложение (+)",     360,  600, 2655,  570, {"Arial", 14.25, fr::Regular, 204},              {.fore = 0x000000FF, .back = 0x00C0E0FF, .in = "Frame1"},                         3},
    {"Option2",   fr::Kind::OptionButton,  "Вычитание (-)",    360, 1320, 2655,  495, {"Arial", 14.25, fr::Regular, 204},              {.fore = 0x000000FF, .back = 0x00C0E0FF, .in = "Frame1"},                         4},
    {"Option3",   fr::Kind::OptionButton,  "Умножение (*)",    360, 1920, 2655,  495, {"Arial", 14.25, fr::Regular, 204},              {.fore = 0x000000FF, .back = 0x00C0E0FF, .in = "Frame1"},                         5},
    {"Option4",   fr::Kind::OptionButton,  "Деление (/)",      360, 2640, 2655,  495, {"Arial", 14.25, fr::Regular, 204},              {.fore = 0x000000FF, .back = 0x00C0E0FF, .in = "Frame1"},                         6},
    {"Label2",    fr::Kind::Label,         "Результат :",     6120, 1080, 2415,  615, {"Arial Black", 15.75, fr::BoldItalic, 204},     {.fore = 0x00FF0000, .backStyle = fr::BackStyle::Transparent},                    8},
    {"Label1",    fr::Kind::Label,         "",                6120, 1800, 2775,  495, {"Arial Black", 15.75, fr::BoldItalic, 204},     {.fore = 0x000000C0, .borderStyle = fr::BorderStyle::FixedSingle},                7},
    {"Command1",  fr::Kind::CommandButton, "Вычислить!",      6240, 2640, 2175,  495, {"Arial Black", 12, fr::Bold, 204},              {},                                                                              11},
    {"Command2",  fr::Kind::CommandButton, "Выход!",          6120, 3840, 1215,  615, {},                                              {},                                                                              12},
};
// clang-format on
