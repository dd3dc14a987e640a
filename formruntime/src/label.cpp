/*
 * Reads and sets the caption of a label's QLabel; the new text is set before fitLabel runs, so the
 * fit sees it.
 */
#include "formruntime/label.h"

#include <QLabel>

#include "controlprivate.h"
#include "labelfit.h"

namespace fr {

std::string Label::caption() const { return m_d->widgetAs<QLabel>()->text().toStdString(); }
int Label::fontPixelSize() const { return m_d->widgetAs<QLabel>()->font().pixelSize(); }

void Label::setCaption(const std::string& caption)
{
    m_d->widgetAs<QLabel>()->setText(QString::fromStdString(caption));
    fitLabel(*m_d);
}

} // namespace fr
