/*
 * Answers a screen reader's questions about a text box by asking the widget afresh each time, so
 * no copy of the text kept here can go stale. Offsets count QString units from 0, and an end
 * offset is the one after the last character. The reader reaches the text and editing calls
 * through interface_cast. Edits take a copy of the whole text, change it and hand it back through
 * the box's setText.
 */
#include "accessibility/accessibletextbox.h"

#include <QFontMetricsF>
#include <algorithm>

#include "controls/textboxwidget.h"

namespace fr {

AccessibleTextBox::AccessibleTextBox(TextBoxWidget* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

TextBoxWidget* AccessibleTextBox::box() const { return static_cast<TextBoxWidget*>(widget()); }

QString AccessibleTextBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(t); // the name: the label above, through its buddy
}

void AccessibleTextBox::setText(QAccessible::Text t, const QString& text)
{
    if (t == QAccessible::Value)
        box()->setText(text);
    else
        QAccessibleWidget::setText(t, text);
}

QAccessible::State AccessibleTextBox::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !box()->isReadOnly();
    state.readOnly = box()->isReadOnly();
    state.selectableText = true;
    return state;
}

void* AccessibleTextBox::interface_cast(QAccessible::InterfaceType t)
{
    // The result is a void pointer, so each base must be cast to by name: with several bases their
    // addresses within the object differ, and a plain this would point at the wrong one.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void AccessibleTextBox::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // Both offsets are already 0 here, so with no selection the caller gets an empty range instead
    // of unset values.
    if (selectionIndex != 0 || !box()->hasSelectedText())
        return;
    *startOffset = box()->selectionStart();
    *endOffset = box()->selectionEnd();
}

int AccessibleTextBox::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }
void AccessibleTextBox::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void AccessibleTextBox::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->deselect();
}

void AccessibleTextBox::setSelection(
    int selectionIndex, int startOffset, int endOffset) // NOLINT(bugprone-easily-swappable-parameters): Qt's signature
{
    // The box wants a start and a length, not two offsets: 2 to 5 becomes start 2, length 3.
    if (selectionIndex == 0)
        box()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleTextBox::cursorPosition() const { return box()->cursorPosition(); }
void AccessibleTextBox::setCursorPosition(int position) { box()->setCursorPosition(position); }

QString AccessibleTextBox::text(int startOffset, int endOffset) const
{
    const QString all = box()->text();
    // The start is clamped first because it is then the lower bound for the end. On "13", offsets
    // 1 to 9 become 1 to 2 and give "3"; an end before the start gives an empty string.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int AccessibleTextBox::characterCount() const { return int(box()->text().size()); }

QRect AccessibleTextBox::characterRect(int offset) const
{
    const QString all = box()->text();
    // An offset equal to the size is let through: it is the cursor's place after the last
    // character, which gets a rectangle one pixel wide below.
    if (offset < 0 || offset > all.size())
        return {};
    const QFontMetricsF metrics(box()->font());
    // The character starts where the text before it ends, so that text is measured as a whole from
    // the box's left text edge.
    const qreal x = box()->textLeft() + metrics.horizontalAdvance(all.left(offset));
    const qreal width = offset < all.size() ? metrics.horizontalAdvance(all.at(offset)) : 1;
    // The line is centred in the height: a box 30 high with a font 16 high puts the top at 7.
    const int top = (box()->height() - qRound(metrics.height())) / 2;
    const QRect local(qRound(x), top, std::max(1, qRound(width)), qRound(metrics.height()));
    return local.translated(box()->mapToGlobal(QPoint(0, 0)));
}

int AccessibleTextBox::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = box()->mapFromGlobal(point);
    if (!box()->rect().contains(local))
        return -1;
    return box()->cursorPositionAt(local);
}

void AccessibleTextBox::scrollToSubstring(int startIndex, int endIndex)
{
    // The end is visited first and the start last, so the cursor stays at the start and that end
    // of the substring is the one sure to be in view.
    box()->setCursorPosition(endIndex);
    box()->setCursorPosition(startIndex);
}

QString AccessibleTextBox::attributes(
    int offset, int* startOffset, int* endOffset) const // NOLINT(bugprone-easily-swappable-parameters): Qt's
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void AccessibleTextBox::deleteText(int startOffset, int endOffset)
{
    // The copy is cut by start and length: 1 to 3 of "1234" removes two characters and leaves
    // "14".
    box()->setText(box()->text().remove(startOffset, endOffset - startOffset));
}

void AccessibleTextBox::insertText(int offset, const QString& text) { box()->setText(box()->text().insert(offset, text)); }

void AccessibleTextBox::replaceText(int startOffset, int endOffset, const QString& text)
{
    box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
}

} // namespace fr
