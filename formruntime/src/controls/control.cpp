/*
 * Gives controls their shared name and visibility, kept in the ControlPrivate each one owns.
 */
#include "formruntime/control.h"

#include "formruntime/picturebox.h"

#include "controls/controlprivate.h"
#include "controls/labelfit.h"
#include "controls/optionwidget.h"

namespace fr {

Control::Control(std::unique_ptr<ControlPrivate> d) : m_d(std::move(d)) {}
Control::~Control() = default;

const std::string& Control::name() const { return m_d->name; }
// isHidden() is the widget's own flag, so a control in a window not yet shown can still count as
// visible.
bool Control::visible() const { return m_d->widget && !m_d->widget->isHidden(); }

void Control::setVisible(bool visible)
{
    if (!m_d->widget)
        return;
    m_d->widget->setVisible(visible);
    // A caption changed while hidden is fitted now.
    if (visible && m_d->fitPending)
        fitLabel(*m_d);
    if (m_d->kind == Kind::OptionButton)
        OptionWidget::settleTabStop(m_d->widget->parentWidget());
}

PictureBox::PictureBox(std::unique_ptr<ControlPrivate> d, Canvas* canvas) : Control(std::move(d)), Surface(canvas) {}

} // namespace fr
