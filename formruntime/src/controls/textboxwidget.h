#pragma once
#include <QLineEdit>

#include "drawing/focusring.h"

namespace fr {

// A text box: a line edit whose focus, moving in or out, a screen reader hears as the move alone,
// and that shows the focus as the runtime's ring.
class TextBoxWidget : public QLineEdit {
    Q_OBJECT
public:
    TextBoxWidget(const QString& text, QWidget* parent);
    // Where the text's first character is drawn, in widget pixels, as the next paint places it.
    qreal textLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // While the focus moves in or out: the caret and selection events of that moment reach no
    // screen reader. Choosing the text on Tab reports them before Qt reports the focus, and Orca
    // then takes the focus as nothing new and never names the box; the focus event that follows
    // tells all. As the focus moves out, the text it unselects is nothing the user did ("Text
    // unselected").
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    EdgeWithoutFocus m_edge; // what the focus ring covers
};

} // namespace fr
