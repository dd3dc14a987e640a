#include "formruntime/label.h"

#include <QAbstractItemView>
#include <QLabel>

#include "controls/controlprivate.h"
#include "controls/labelfit.h"

namespace fr {

std::string Label::caption() const { return m_d->widgetAs<QLabel>()->text().toStdString(); }
int Label::fontPixelSize() const { return m_d->widgetAs<QLabel>()->font().pixelSize(); }

void Label::setCaption(const std::string& caption)
{
    QLabel* label = m_d->widgetAs<QLabel>();
    label->setText(QString::fromStdString(caption));
    ++m_d->writes; // a screen reader hears it, also when it is the caption shown already
    // A list it names holds a copy of the caption, which must read as the label does now.
    if (auto* list = qobject_cast<QAbstractItemView*>(label->buddy()))
        list->setAccessibleName(label->text());
    fitLabel(*m_d);
}

} // namespace fr
