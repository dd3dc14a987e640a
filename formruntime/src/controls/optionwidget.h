#pragma once
#include <QRadioButton>

namespace fr {

// An option button is chosen by a click anywhere in its rectangle, not only on its caption, and
// shows the focus whenever it has it. With the option buttons of its container it forms a group,
// as desktop toolkits' radio groups are: the arrow keys move the focus among them and choose
// the one they reach, also while none is chosen, and the group is one stop in the tab order,
// at its chosen button, or at its first while none is chosen.
class OptionWidget : public QRadioButton {
    Q_OBJECT
public:
    OptionWidget(const QString& caption, QWidget* parent);
    // Makes the chosen button, or else the first shown in the tab order, the group's one tab
    // stop; again whenever a button of the group is chosen, takes the focus, is shown or hidden.
    static void settleTabStop(QWidget* container);

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace fr
