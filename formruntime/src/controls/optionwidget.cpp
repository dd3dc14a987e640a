#include "controls/optionwidget.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace fr {

bool OptionWidget::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void OptionWidget::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the focus only after a Tab; a keyboard user must see it from the start.
    if (hasFocus())
        option.state |= QStyle::State_KeyboardFocusChange;
    p.drawControl(QStyle::CE_RadioButton, option);
}

} // namespace fr
