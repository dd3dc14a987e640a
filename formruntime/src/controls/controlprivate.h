#pragma once
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "formruntime/layout.h"
#include "formruntime/picture.h"

namespace fr {

// The runtime's side of a control: its widget and what the table said of it. Its Control owns
// it; the widget belongs to the form's window, hence the QPointer.
class ControlPrivate {
public:
    std::string name;
    Kind kind = Kind::Label;
    QPointer<QWidget> widget;
    QFont baseFont; // the font of the table; a label may draw smaller to fit
    bool autoSize = false;
    bool fitPending = false;         // a label whose caption changed while it was hidden
    Props props;                     // the table's colors and styles, worked out again when the palette changes
    ControlPrivate* frame = nullptr; // the frame it stands in; none: the form
    Picture picture;                 // images only
    std::uint64_t writes = 0;        // how often the program wrote the caption or text, the same one too

    // The widget as the class its kind's maker made it.
    template <class W>
    W* widgetAs() const
    {
        return static_cast<W*>(widget.data());
    }
};

} // namespace fr
