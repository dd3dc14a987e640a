#pragma once
#include <formruntime/layout.h>

// The card table. Twips, points and colors as the layout table writes them.
// The table keeps its columns.
// clang-format off
inline constexpr fr::Row Form1Layout[] = {
//   name         kind                     caption          left   top  width height  font                                          other properties                                               tab
    {"Form1",     fr::Kind::Form,          "Form1",           60,  345, 9165, 6915, {},                                             {},                                                             -1},
    {"Image1",    fr::Kind::Image,         "",               960,  120, 1575, 2175, {},                                             {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Text1",     fr::Kind::TextBox,       "0",              720, 2640, 1935,  615, {"Courier New", 20.25, fr::Bold, 204},          {.alignment = fr::Alignment::Center},                            0},
    {"Command1",  fr::Kind::CommandButton, "Брать карту",    840, 3720, 1815,  855, {"CyrillicGaramond", 20.25, fr::BoldItalic, 0}, {},                                                              1},
    {"Label1",    fr::Kind::Label,         "Всего очков:",  4560,  240, 2940,  540, {"MS Sans Serif", 22.5, fr::Bold, 204},         {.autoSize = true},                                              2},
    {"Text2",     fr::Kind::TextBox,       "0",             4800, 1080, 2415,  735, {"News Gothic MT", 20.25, fr::Bold, 0},         {},                                                              3},
    {"Command2",  fr::Kind::CommandButton, "Бери Себе",      960, 4800, 1695,  855, {"MS Sans Serif", 18, fr::Bold, 204},           {},                                                              4},
    {"Command3",  fr::Kind::CommandButton, "Выход",          960, 6000, 1695,  735, {"MS Sans Serif", 18, fr::Bold, 204},           {},                                                              5},
    {"Label2",    fr::Kind::Label,         "",              3840, 4920, 4575,  615, {"CyrillicOld", 27.75, fr::Bold, 204},          {.alignment = fr::Alignment::Center},                            6},
    {"Command4",  fr::Kind::CommandButton, "Еще раз",       3360, 6000, 2295,  615, {"CyrillicOld", 20.25, fr::Bold, 0},            {},                                                              7},
    {"Label3",    fr::Kind::Label,         " ",             6120, 3960, 1215,  495, {"CyrillicOld", 20.25, fr::Bold, 204},          {},                                                              8},
    {"Label4",    fr::Kind::Label,         "У меня",        4440, 3960, 1455,  495, {"CyrillicOld", 18, fr::Bold, 204},             {.visible = false},                                              9},
    {"Label5",    fr::Kind::Label,         "очков",         7680, 3840,  975,  615, {"CyrillicOld", 20.25, fr::Bold, 204},          {.visible = false},                                             10},
    {"Image2(0)", fr::Kind::Image,         "",              3720, 1920, 1215, 1815, {},                                             {.borderStyle = fr::BorderStyle::None},                         -1},
    {"Image2(1)", fr::Kind::Image,         "",              5040, 1920, 1215, 1815, {},                                             {.borderStyle = fr::BorderStyle::None},                         -1},
    {"Image2(2)", fr::Kind::Image,         "",              6360, 1920, 1215, 1815, {},                                             {.borderStyle = fr::BorderStyle::None},                         -1},
    {"Image2(3)", fr::Kind::Image,         "",              7680, 1920, 1215, 1815, {},                                             {.borderStyle = fr::BorderStyle::None},                         -1},
};
// clang-format on
