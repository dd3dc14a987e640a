#pragma once
#include <QAccessibleWidget>

namespace fr {

class CanvasWidget;
struct PrintedLine;

// A form's client area or a picture box as a screen reader reads it: its role, and as its text
// the lines Print left on it that show, one a line in reading order, each at the place it shows,
// so that flat review and reading all reach the printed numbers as the eye meets them.
class AccessibleCanvas : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    AccessibleCanvas(CanvasWidget* canvas, QAccessible::Role role);

    void* interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override;

    using QAccessibleWidget::text;

private:
    // The printed line n as a line of the text: where it starts and its text, without the line
    // break that follows it. A screen reader's bridge measures a line up to and with the character
    // after its end, which a break would put on the next row; Orca then takes the last number of
    // a row for a line of its own.
    struct Line {
        QString text;
        int start, end;
    };
    Line line(int n) const;
    // The line an offset lies in, a break counted to the line after it, so that a reader going on
    // from a line's end meets the next line; -1 for none.
    int lineAt(int offset) const;
    QString allText() const;
    const std::vector<PrintedLine>& lines() const;
    QPoint origin() const; // the client area's top left on the screen
};

} // namespace fr
