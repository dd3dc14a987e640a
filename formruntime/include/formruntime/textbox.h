/*
 * A one-line text field whose text the program reads and replaces.
 */
#pragma once
#include "formruntime/control.h"

namespace fr {

class TextBox : public Control {
public:
    using Control::Control;
    std::string text() const;
    void setText(const std::string& text);
};

} // namespace fr
