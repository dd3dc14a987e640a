/*
 * Forwards to the QPushButton behind the control; click() emits the widget's clicked signal, the
 * same path a user's press takes.
 */
#include "formruntime/commandbutton.h"

#include <QPushButton>

#include "controls/controlprivate.h"

namespace fr {

std::string CommandButton::caption() const { return m_d->widgetAs<QPushButton>()->text().toStdString(); }
void CommandButton::setCaption(const std::string& caption) { m_d->widgetAs<QPushButton>()->setText(QString::fromStdString(caption)); }
void CommandButton::click() { m_d->widgetAs<QPushButton>()->click(); }

} // namespace fr
