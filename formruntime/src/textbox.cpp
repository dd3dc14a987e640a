/*
 * Passes text to and from the control's QLineEdit as UTF-8, keeping no copy.
 */
#include "formruntime/textbox.h"

#include <QLineEdit>

#include "controlprivate.h"

namespace fr {

// The cast is unchecked: the widget must be a QLineEdit.
static QLineEdit* editOf(ControlPrivate* d) { return static_cast<QLineEdit*>(d->widget.data()); }

std::string TextBox::text() const { return editOf(m_d)->text().toStdString(); }
void TextBox::setText(const std::string& text) { editOf(m_d)->setText(QString::fromStdString(text)); }

} // namespace fr
