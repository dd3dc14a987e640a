/*
 * Declares the control whose text a program reads and sets as one whole string.
 */
#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

class TextBox : public Control {
public:
    static constexpr Kind kKind = Kind::TextBox;
    using Control::Control;
    std::string text() const;
    void setText(const std::string& text);
};

} // namespace fr
