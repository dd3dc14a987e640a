#pragma once
#include <formruntime/layout.h>

// The quadratic equation window. Twips, points and colors as the layout table writes them.
// Label3's indices follow no screen order: 0 left, 2 middle, 1 right. The last letters of the
// coefficient captions and the Х of the root captions are Cyrillic.
// The table keeps its columns.
// clang-format off
inline constexpr fr::Row Form1Layout[] = {
//   name         kind                     caption           left   top  width height  font                                     other properties                                         tab
    {"Form1",     fr::Kind::Form,          "Form1",            60,  345, 8610, 9120, {},                                        {},                                                       -1},
    {"Label3(0)", fr::Kind::Label,         "Коэффициент А",   120,  120, 1695,  495, {"MS Sans Serif", 9.75, fr::Bold, 204},    {.back = 0x0080FF80, .alignment = fr::Alignment::Center},  5},
    {"Label3(2)", fr::Kind::Label,         "Коэффициент В",  1920,  120, 1695,  495, {"MS Sans Serif", 9.75, fr::Bold, 204},    {.back = 0x0080FF80, .alignment = fr::Alignment::Center},  8},
    {"Label3(1)", fr::Kind::Label,         "Коэффициент С",  3720,  120, 1695,  495, {"MS Sans Serif", 9.75, fr::Bold, 204},    {.back = 0x0080FF80, .alignment = fr::Alignment::Center},  7},
    {"Text1",     fr::Kind::TextBox,       "",                480,  600, 1095,  615, {"MS Sans Serif", 13.5, fr::Regular, 204}, {},                                                        0},
    {"Text2",     fr::Kind::TextBox,       "",               2160,  600, 1335,  615, {"MS Sans Serif", 13.5, fr::Regular, 204}, {},                                                        1},
    {"Text3",     fr::Kind::TextBox,       "",               3960,  600, 1095,  615, {"MS Sans Serif", 13.5, fr::Regular, 204}, {},                                                        2},
    {"Command1",  fr::Kind::CommandButton, "Решить",         6120,  360, 1215,  615, {"MS Sans Serif", 9.75, fr::Bold, 204},    {},                                                        3},
    {"Label4(0)", fr::Kind::Label,         "Корень Х1=",      240, 1440, 1575,  375, {"MS Sans Serif", 9.75, fr::Bold, 204},    {.back = 0x0080FF80},                                      9},
    {"Label4(1)", fr::Kind::Label,         "Корень Х2=",      240, 1920, 1575,  375, {"MS Sans Serif", 9.75, fr::Bold, 204},    {.back = 0x0080FF80},                                     10},
    {"Label1",    fr::Kind::Label,         "",               1920, 1440, 2175,  375, {"MS Sans Serif", 13.5, fr::Regular, 204}, {.fore = 0x00C000C0, .back = 0x00FF8080},                  4},
    {"Label2",    fr::Kind::Label,         "",               1920, 1920, 2175,  375, {"MS Sans Serif", 13.5, fr::Regular, 204}, {.fore = 0x00C000C0, .back = 0x00FF8080},                  6},
    {"Picture1",  fr::Kind::PictureBox,    "",                360, 2640, 4695, 6015, {},                                        {},                                                       11},
    {"Command2",  fr::Kind::CommandButton, "график",         5760, 6120, 1575,  495, {},                                        {},                                                       12},
};
// clang-format on
