#pragma once
// A window as data: one Row per control, in the layout table's own column order.
// Units are twips (15 to a pixel at 96 dpi), fonts are in points, colors are &HnnBBGGRR&.

#include <cstdint>
#include <optional>
#include <vector>

namespace fr {

using Color = std::uint32_t; // &HnnBBGGRR&: nn = 00 an RGB color, nn = 80 a system color number

// A kind is a row of the runtime's table of kinds (its name, maker and default border), in this
// order, and a class of its own that names it (CommandButton::kKind).
enum class Kind { Form, CommandButton, Label, TextBox, Image, ListBox, PictureBox, OptionButton, Frame };

// The table's numbers for these properties, kept as the table writes them.
enum class Alignment { Left = 0, Right = 1, Center = 2 };
enum class BackStyle { Transparent = 0, Opaque = 1 };
// KindDefault is no table number: a row that leaves the border out gets its kind's.
enum class BorderStyle { KindDefault = -1, None = 0, FixedSingle = 1 };

enum FontStyle { Regular = 0, Bold = 1, Italic = 2, BoldItalic = Bold | Italic };

struct Font {
    const char* name = nullptr; // nullptr: the runtime's default font
    float size = 0;             // points; 0 with a name: the default size
    int style = Regular;
    int charset = 0; // 204 Cyrillic, 0 default; kept for the record, every font renders Cyrillic
};

// Properties that a row may set; anything left out keeps the default of its kind.
struct Props {
    std::optional<Color> fore;
    std::optional<Color> back;
    Alignment alignment = Alignment::Left;
    bool autoSize = false; // a label takes the size of its caption
    BackStyle backStyle = BackStyle::Opaque;
    BorderStyle borderStyle = BorderStyle::KindDefault;
    bool stretch = false; // an image scales its picture to its own size
    bool visible = true;
    const char* in = nullptr; // the frame that holds this control; its position counts from there
};

struct Row {
    const char* name; // "Command1", or "Image2(0)" for element 0 of the control array Image2
    Kind kind;
    const char* caption; // caption or initial text
    int left, top, width, height;
    Font font;
    Props props;
    int tab = -1; // place in the tab order; -1 where the table gives none
};

// A table built at run time, as tests build them; a program's is a constexpr array of Rows,
// whose names its form checks when it is compiled (formof.h).
using Layout = std::vector<Row>;

} // namespace fr
