#pragma once
#include <QLineEdit>

namespace fr {

// A text box: a line edit whose focus, moving in or out, a screen reader hears as the move alone.
class TextBoxWidget : public QLineEdit {
    Q_OBJECT
public:
    TextBoxWidget(const QString& text, QWidget* parent);
    // Where the text's first character is drawn, in widget pixels, as the next paint places it.
    qreal textLeft() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace fr
