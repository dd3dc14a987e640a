#include "formruntime/optionbutton.h"

#include <QRadioButton>

#include "controlprivate.h"

namespace fr {

static QRadioButton* radioOf(ControlPrivate* d) { return static_cast<QRadioButton*>(d->widget.data()); }

bool OptionButton::value() const { return radioOf(m_d)->isChecked(); }
std::string OptionButton::caption() const { return radioOf(m_d)->text().toStdString(); }
void OptionButton::click() { radioOf(m_d)->click(); }

void OptionButton::setValue(bool chosen)
{
    QRadioButton* radio = radioOf(m_d);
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
