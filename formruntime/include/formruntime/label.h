#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

class Label : public Control {
public:
    static constexpr Kind kKind = Kind::Label;
    using Control::Control;
    std::string caption() const;
    void setCaption(const std::string& caption);
    int fontPixelSize() const; // the size the caption is drawn in, which may shrink to fit
};

} // namespace fr
