#include "formruntime/optionbutton.h"

#include <QRadioButton>

#include "controls/controlprivate.h"

namespace fr {

bool OptionButton::value() const { return m_d->widgetAs<QRadioButton>()->isChecked(); }
std::string OptionButton::caption() const { return m_d->widgetAs<QRadioButton>()->text().toStdString(); }
void OptionButton::click() { m_d->widgetAs<QRadioButton>()->click(); }

void OptionButton::setValue(bool chosen)
{
    QRadioButton* radio = m_d->widgetAs<QRadioButton>();
    if (chosen || !radio->isChecked()) {
        radio->setChecked(chosen);
        return;
    }
    // An exclusive group refuses to leave nothing chosen unless told for the moment.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
}

} // namespace fr
