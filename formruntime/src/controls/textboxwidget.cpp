#include "controls/textboxwidget.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

#include "drawing/focusring.h"

namespace fr {
namespace {

// The box whose focus moves, and the update handler that was in place before holdBack.
const TextBoxWidget* s_moving = nullptr;
QAccessible::UpdateHandler s_before = nullptr;

// Qt's accessibility events pass here only while a box's focus moves: its caret and selection
// events stay back, and any other goes on as Qt would have sent it, to the handler before or to
// the platform, with this one out of the way for the call.
void holdBack(QAccessibleEvent* event)
{
    const QAccessible::Event type = event->type();
    if ((type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged) && event->object() == s_moving)
        return;
    QAccessible::installUpdateHandler(s_before);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(holdBack);
}

// holdBack in place while it lives, for the box whose focus moves.
class FocusMove {
public:
    explicit FocusMove(const TextBoxWidget* box) : m_outer(s_moving)
    {
        if (!m_outer)
            s_before = QAccessible::installUpdateHandler(holdBack);
        s_moving = box;
    }
    ~FocusMove()
    {
        s_moving = m_outer;
        if (!m_outer)
            QAccessible::installUpdateHandler(s_before);
    }
    FocusMove(const FocusMove&) = delete;
    FocusMove& operator=(const FocusMove&) = delete;

private:
    const TextBoxWidget* m_outer;
};

} // namespace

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
    const FocusMove move(this);
    QLineEdit::focusInEvent(event);
}

void TextBoxWidget::focusOutEvent(QFocusEvent* event)
{
    const FocusMove move(this);
    QLineEdit::focusOutEvent(event);
}

} // namespace fr
