#pragma once
#include <QPushButton>

namespace fr {

// A command button whose caption breaks into lines where it is wider than the button.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fr
