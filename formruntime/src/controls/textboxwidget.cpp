#include "controls/textboxwidget.h"

#include <QFontMetricsF>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>

#include "drawing/focusring.h"

namespace fr {

TextBoxWidget::TextBoxWidget(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

// As QLineEdit's paint does: the contents less the text margins and two pixels either side, the
// text aligned in them while it fits with the cursor; a longer text scrolls with the cursor,
// which Qt keeps in view.
qreal TextBoxWidget::textLeft() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QRect line = contents.adjusted(2, 0, -2, 0);
    const QFontMetricsF metrics(font());
    const int used = qRound(metrics.horizontalAdvance(text())) + 1 + style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    if (used > line.width())
        return cursorRect().center().x() - metrics.horizontalAdvance(text().left(cursorPosition()));
    switch (QStyle::visualAlignment(layoutDirection(), alignment()) & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask)) {
    case Qt::AlignRight: return line.x() + line.width() - used - 1;
    case Qt::AlignHCenter: return line.x() - (used - line.width()) / 2; // NOLINT(bugprone-integer-division): as Qt rounds it
    default: return line.x();
    }
}

void TextBoxWidget::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    const auto plain = [this, &option](QPainter& p) { style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this); };
    paintFocusRing(this, this, QPalette::Base, m_edge.colors(this, plain));
}

void TextBoxWidget::focusInEvent(QFocusEvent* event)
{
    const QScopedValueRollback moving(m_focusMoving, true);
    QLineEdit::focusInEvent(event);
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event)
{
    const QScopedValueRollback moving(m_focusMoving, true);
    QLineEdit::focusOutEvent(event);
}

} // namespace fr
