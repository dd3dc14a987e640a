/*
 * Has the style draw the button with an empty label, then draws the caption over it in the
 * contents rectangle, centred and wrapped at word boundaries.
 */
#include "wrapbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace fr {

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Styles that shift a pressed button's label give the distance here, so the caption moves too.
    if (isDown())
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

} // namespace fr
