#include "formruntime/label.h"

#include <QLabel>

#include "controlprivate.h"
#include "labelfit.h"

namespace fr {

static QLabel* labelOf(ControlPrivate* d) { return static_cast<QLabel*>(d->widget.data()); }

std::string Label::caption() const { return labelOf(m_d)->text().toStdString(); }
int Label::fontPixelSize() const { return labelOf(m_d)->font().pixelSize(); }

void Label::setCaption(const std::string& caption)
{
    labelOf(m_d)->setText(QString::fromStdString(caption));
    fitLabel(*m_d);
}

} // namespace fr
