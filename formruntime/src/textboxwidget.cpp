#include "textboxwidget.h"

#include "accessibility.h"

namespace fr {

TextBoxWidget::TextBoxWidget(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void TextBoxWidget::focusInEvent(QFocusEvent* event)
{
    // Choosing the text on Tab reports a caret move and a selection before Qt reports the focus.
    const FocusMove move(this);
    QLineEdit::focusInEvent(event);
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event)
{
    const FocusMove move(this);
    QLineEdit::focusOutEvent(event);
}

} // namespace fr
