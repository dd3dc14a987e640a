#pragma once
#include "formruntime/control.h"

namespace fr {

// Option buttons in one frame form a group: choosing one clears the others.
class OptionButton : public Control {
public:
    using Control::Control;
    std::function<void()> onClick;

    bool value() const;
    void setValue(bool chosen);
    std::string caption() const;
    void click(); // as if the user chose it
};

} // namespace fr
