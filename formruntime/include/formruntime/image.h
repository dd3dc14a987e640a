#pragma once
#include "formruntime/control.h"
#include "formruntime/picture.h"

namespace fr {

// Shows a picture: stretched to the control's size, or at its own size with the top-left
// corner staying in place.
class Image : public Control {
public:
    using Control::Control;
    const Picture& picture() const;
    void setPicture(const Picture& picture);
    int width() const;  // pixels, border included
    int height() const;
};

} // namespace fr
