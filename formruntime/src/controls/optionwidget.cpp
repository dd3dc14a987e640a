#include "controls/optionwidget.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "drawing/focusring.h"

namespace fr {

bool OptionWidget::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void OptionWidget::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The focus shows as the runtime's ring around the whole button, from the start and in every
    // theme, not as the style's faint frame around the caption alone; the round mark stands
    // clear of the ring.
    option.state &= ~QStyle::State_HasFocus;
    option.rect.adjust(focusRingInset(), 0, 0, 0);
    p.drawControl(QStyle::CE_RadioButton, option);
    p.end();
    if (hasFocus())
        paintFocusRing(this, this, QPalette::Window, {});
}

} // namespace fr
