/*
 * Widens the button's hit test to its whole rectangle, blank space included.
 */
#include "optionwidget.h"

namespace fr {

bool OptionWidget::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace fr
