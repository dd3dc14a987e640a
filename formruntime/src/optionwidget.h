#pragma once
#include <QRadioButton>

namespace fr {

// An option button is chosen by a click anywhere in its rectangle, not only on its caption.
class OptionWidget : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override;
};

} // namespace fr
