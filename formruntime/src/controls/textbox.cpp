#include "formruntime/textbox.h"

#include <QLineEdit>

#include "controls/controlprivate.h"

namespace fr {

std::string TextBox::text() const { return m_d->widgetAs<QLineEdit>()->text().toStdString(); }
void TextBox::setText(const std::string& text)
{
    m_d->widgetAs<QLineEdit>()->setText(QString::fromStdString(text));
    ++m_d->writes; // a screen reader hears it, also when it is the text shown already
}

} // namespace fr
