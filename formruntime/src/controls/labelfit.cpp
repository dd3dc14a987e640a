/*
 * Fits a label to its caption: it resizes the label, puts the work off while the label is hidden,
 * or steps the font down until the measured text fits the box.
 */
#include "controls/labelfit.h"

#include <QFontMetrics>
#include <QLabel>

#include "controls/controlprivate.h"

namespace fr {
namespace {

constexpr int kSmallestPixels = 6;

bool fits(const QLabel& label, const QFont& font)
{
    const QRect box = label.contentsRect();
    const int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = QFontMetrics(font).boundingRect(box, flags, label.text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

} // namespace

void fitLabel(ControlPrivate& d)
{
    auto* label = d.widgetAs<QLabel>();
    if (d.autoSize) {
        label->adjustSize();
        return;
    }
    // A hidden label is fitted when it is shown; a blank caption always fits.
    d.fitPending = label->isHidden() && label->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (d.fitPending)
        return;
    // Starting from the base font, not the one shown, lets a shorter caption grow back. From 12
    // pixels, a caption that first fits at 9 stops there; at 6 the loop ends even if it is still
    // too big.
    QFont font = d.baseFont;
    if (label->text().trimmed().isEmpty()) {
        label->setFont(font);
        return;
    }
    while (font.pixelSize() > kSmallestPixels && !fits(*label, font))
        font.setPixelSize(font.pixelSize() - 1);
    if (font != label->font())
        label->setFont(font);
}

} // namespace fr
