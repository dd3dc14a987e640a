#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

class CommandButton : public Control {
public:
    static constexpr Kind kKind = Kind::CommandButton;
    using Control::Control;
    std::function<void()> onClick;

    std::string caption() const;
    void setCaption(const std::string& caption);
    void click(); // as if the user pressed it
};

} // namespace fr
