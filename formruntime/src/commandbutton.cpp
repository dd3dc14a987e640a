/*
 * Passes captions and clicks on to the Qt button, so a click from code raises the same clicked
 * signal as one by mouse.
 */
#include "formruntime/commandbutton.h"

#include <QPushButton>

#include "controlprivate.h"

namespace fr {

static QPushButton* buttonOf(ControlPrivate* d) { return static_cast<QPushButton*>(d->widget.data()); }

std::string CommandButton::caption() const { return buttonOf(m_d)->text().toStdString(); }
void CommandButton::setCaption(const std::string& caption) { buttonOf(m_d)->setText(QString::fromStdString(caption)); }
void CommandButton::click() { buttonOf(m_d)->click(); }

} // namespace fr
