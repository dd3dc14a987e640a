// A program's control names are checked when it is compiled (formof.h). The runtime_names
// tests compile this file once a case (-DCASE_...), each a name or kind its table does not
// give, and want the compiler's message for it; with no case it compiles.

#include "formruntime/formof.h"

namespace {

// clang-format off
constexpr fr::Row kTable[] = {
    {"Form1",      fr::Kind::Form,    "Form1", 0,    0, 6000, 4500, {}, {}, -1},
    {"Label3",     fr::Kind::Label,   "",      0,    0, 1500,  450, {}, {},  0},
    {"Text1",      fr::Kind::TextBox, "",      0,  600, 1500,  450, {}, {},  1},
    {"Image2(1)",  fr::Kind::Image,   "",   1500,    0,  900,  900, {}, {}, -1},
    {"Image2(0)",  fr::Kind::Image,   "",   3000,    0,  900,  900, {}, {}, -1},
    {"Image20(0)", fr::Kind::Label,   "",   4500,    0,  900,  900, {}, {}, -1}, // its name begins with Image2's
    {"Frame1",     fr::Kind::Frame,   "",      0, 1500, 3000, 1500, {}, {}, -1},
    {"Mixed(0)",   fr::Kind::Label,   "",      0, 3000,  900,  450, {}, {}, -1},
    {"Mixed(1)",   fr::Kind::TextBox, "",    900, 3000,  900,  450, {}, {}, -1},
};
// clang-format on

class Form1 : public fr::FormOf<kTable> {
    fr::Label& Label3 = control<"Label3">();
    fr::TextBox& Text1 = control<"Text1">();
    fr::Image& Image2_0 = control<"Image2(0)">();
    fr::Control& Frame1 = control<"Frame1">();
    fr::ControlArray<fr::Image> Image2 = controlArray<"Image2">();
    fr::ControlArray<fr::Label> Image20 = controlArray<"Image20">();
#if defined(CASE_MISSPELT)
    fr::Label& Lable3 = control<"Lable3">();
#elif defined(CASE_WRONG_KIND)
    fr::TextBox& Label3AsTextBox = control<"Label3">();
#elif defined(CASE_FORM)
    fr::Control& Form1 = control<"Form1">();
#elif defined(CASE_ARRAY_AS_ONE)
    fr::Image& Image2One = control<"Image2">();
#elif defined(CASE_ONE_AS_ARRAY)
    fr::ControlArray<fr::Label> Label3s = controlArray<"Label3">();
#elif defined(CASE_NAME_BEGINNING_AN_ARRAY)
    fr::ControlArray<fr::Image> Image = controlArray<"Image">();
#elif defined(CASE_ARRAY_OF_WRONG_KIND)
    fr::ControlArray<fr::Label> Image2Labels = controlArray<"Image2">();
#elif defined(CASE_ARRAY_OF_TWO_KINDS)
    fr::ControlArray<fr::Label> Mixed = controlArray<"Mixed">();
#endif
};

[[maybe_unused]] void build() { const Form1 form; }

} // namespace
