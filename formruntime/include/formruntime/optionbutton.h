#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// Option buttons in one frame form a group: choosing one clears the others.
class OptionButton : public Control {
public:
    static constexpr Kind kKind = Kind::OptionButton;
    using Control::Control;
    std::function<void()> onClick;

    bool value() const;
    void setValue(bool chosen);
    std::string caption() const;
    void click(); // as if the user chose it
};

} // namespace fr
