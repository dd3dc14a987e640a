#pragma once
#include <QRadioButton>

namespace fr {

// An option button is chosen by a click anywhere in its rectangle, not only on its caption, and
// shows the focus whenever it has it.
class OptionWidget : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace fr
