#pragma once
#include <QPushButton>

#include "drawing/focusring.h"

namespace fr {

// A command button whose caption breaks into lines where it is wider than the button, that Enter
// clicks while it has the focus, and that shows the focus whenever it has it.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EdgeWithoutFocus m_edge; // what the focus ring covers
};

} // namespace fr
