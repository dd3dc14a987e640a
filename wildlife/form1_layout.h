#pragma once
#include <formruntime/layout.h>

// The nature album. Twips, points and colors as the layout table writes them.
// The table keeps its columns.
// clang-format off
inline constexpr fr::Row Form1Layout[] = {
//   name         kind                     caption           left   top  width height  font                                      other properties                                                                 tab
    {"Form1",     fr::Kind::Form,          "Form1",            60,  345, 10515, 6990, {},                                        {.fore = 0x80000000, .back = 0x80000000},                                         -1},
    {"Command1",  fr::Kind::CommandButton, "Выход",           480, 5760,  1935,  735, {"Arial", 15.75, fr::BoldItalic, 204},     {},                                                                                4},
    {"List1",     fr::Kind::ListBox,       "",                360, 2640,  2295, 2235, {"MS Sans Serif", 18, fr::Regular, 204},   {},                                                                                3},
    {"Image3",    fr::Kind::Image,         "",               8040, 2520,  2415, 2895, {},                                        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true, .visible = false}, -1},
    {"Image2",    fr::Kind::Image,         "",               5400, 2520,  2535, 2895, {},                                        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true, .visible = false}, -1},
    {"Image1",    fr::Kind::Image,         "",               2880, 2520,  2415, 2895, {},                                        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true, .visible = false}, -1},
    {"Label3",    fr::Kind::Label,         "",               4800, 1560,  3375,  615, {"ArbatC", 36, fr::Regular, 204},          {.fore = 0x00C00000, .back = 0x00C0FFC0, .alignment = fr::Alignment::Center},      2},
    {"Label2",    fr::Kind::Label,         "Выберите тему",   480, 2040,  2175,  375, {"MS Sans Serif", 13.5, fr::Regular, 204}, {.back = 0x00C0FFC0},                                                              1},
    {"Label1",    fr::Kind::Label,         "Мир природы",    1560,  240,  5895,  975, {"Arial", 36, fr::Bold, 204},              {.fore = 0x000000FF, .back = 0x00C0FFC0, .alignment = fr::Alignment::Center},      0},
};
// clang-format on
