#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// Click comes whenever the chosen row changes, and when the user clicks the chosen row again.
class ListBox : public Control {
public:
    static constexpr Kind kKind = Kind::ListBox;
    using Control::Control;
    std::function<void()> onClick;

    void AddItem(const std::string& text);
    int listCount() const;
    std::string list(int row) const;
    int listIndex() const;      // chosen row from 0; -1 for none
    std::string text() const;   // the chosen row's text; empty for none
    void setListIndex(int row); // as if the user chose the row (-1 for none)
};

} // namespace fr
