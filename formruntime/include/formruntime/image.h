#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"
#include "formruntime/picture.h"

namespace fr {

// Shows a picture: stretched to the control's size, or at its own size with the top-left
// corner staying in place. A stretched picture is decoded beside the window and shows when it
// is ready, the frame keeping what it showed until then; a later picture for the same frame
// drops an earlier one still on its way. At its own size, the control takes the picture's size
// at once, and a picture that takes little work to decode (a card) shows at once too; one that
// takes more is decoded beside the window like a stretched one.
class Image : public Control {
public:
    static constexpr Kind kKind = Kind::Image;
    using Control::Control;
    const Picture& picture() const;
    void setPicture(const Picture& picture);
    int width() const; // pixels, border included
    int height() const;
};

} // namespace fr
