#pragma once
#include "formruntime/control.h"

namespace fr {

class Label : public Control {
public:
    using Control::Control;
    std::string caption() const;
    void setCaption(const std::string& caption);
    int fontPixelSize() const; // the size the caption is drawn in, which may shrink to fit
};

} // namespace fr
