/*
 * Presents what was printed on a drawing area to assistive technology as one text, its printed
 * lines joined by line breaks. Nothing is cached here: lines() reads the canvas afresh, so an
 * offset holds only until the printed lines change. Geometry queries map between offsets and
 * screen positions with the canvas's font; line queries find a line number with lineAt(), then its
 * text and bounds with line().
 */
#include "accessibility/accessiblecanvas.h"

#include <QFontMetrics>
#include <algorithm>

#include "drawing/canvaswidget.h"

namespace fr {

AccessibleCanvas::AccessibleCanvas(CanvasWidget* canvas, QAccessible::Role role) : QAccessibleWidget(canvas, role) {}

void* AccessibleCanvas::interface_cast(QAccessible::InterfaceType t)
{
    // The cast must come before the pointer turns into void*, since the caller takes it for that
    // interface, whose address may differ from this object's.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

const std::vector<PrintedLine>& AccessibleCanvas::lines() const { return static_cast<CanvasWidget*>(widget())->canvas().printedLines(); }

QString AccessibleCanvas::allText() const
{
    QString all;
    for (const PrintedLine& line : lines()) {
        if (!all.isEmpty())
            all += u'\n';
        all += line.text;
    }
    return all;
}

// The screen position of the corner inside the border: characterRect() adds it to canvas
// coordinates, offsetAtPoint() takes it away.
QPoint AccessibleCanvas::origin() const { return widget()->mapToGlobal(widget()->contentsRect().topLeft()); }

void AccessibleCanvas::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

QString AccessibleCanvas::text(int startOffset, int endOffset) const
{
    const QString all = allText();
    // The start is clamped first, so that it can bound the end: text(3, 1) of five characters
    // becomes 3 to 3, which is empty.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int AccessibleCanvas::characterCount() const { return int(allText().size()); }

// The line breaks between printed lines are the width of nothing at their line's end.
QRect AccessibleCanvas::characterRect(int offset) const
{
    const QFontMetrics metrics(static_cast<CanvasWidget*>(widget())->canvas().font());
    int start = 0;
    for (const PrintedLine& line : lines()) {
        const int length = int(line.text.size());
        // With lines "ab" and "cd", offset 2 is the break and stays with "ab"; offset 3 begins
        // "cd".
        if (offset <= start + length) {
            const int i = offset - start;
            const int x = metrics.horizontalAdvance(line.text.left(i));
            const int width = i < length ? metrics.horizontalAdvance(line.text.at(i)) : 0;
            return QRect(line.at + QPoint(x, 0), QSize(std::max(1, width), metrics.height())).translated(origin());
        }
        start += length + 1;
    }
    return {};
}

// The line printed last is the one on top where lines overlap.
int AccessibleCanvas::offsetAtPoint(const QPoint& point) const
{
    const QFontMetrics metrics(static_cast<CanvasWidget*>(widget())->canvas().font());
    const QPoint local = point - origin();
    const auto& all = lines();
    std::vector<int> starts;
    int start = 0;
    for (const PrintedLine& line : all) {
        starts.push_back(start);
        start += int(line.text.size()) + 1;
    }
    int top = -1;
    for (int n = 0; n < int(all.size()); ++n) {
        const PrintedLine& line = all[n];
        // The serial decides between overlapping lines, so their order in the list does not matter
        // here.
        if (QRect(line.at, QSize(metrics.horizontalAdvance(line.text), metrics.height())).contains(local)
            && (top < 0 || line.serial > all[top].serial))
            top = n;
    }
    if (top < 0)
        return -1;
    const PrintedLine& line = all[top];
    for (int i = 0; i < line.text.size(); ++i) {
        if (local.x() < line.at.x() + metrics.horizontalAdvance(line.text.left(i + 1)))
            return starts[top] + i;
    }
    return starts[top] + int(line.text.size()) - 1;
}

int AccessibleCanvas::lineAt(int offset) const
{
    const auto& all = lines();
    const int last = int(all.size()) - 1;
    int start = 0;
    for (int n = 0; n <= last; ++n) {
        const int end = start + int(all[n].text.size());
        if (offset >= start - (n > 0 ? 1 : 0) && (offset < end || (n == last && offset == end)))
            return n;
        start = end + 1;
    }
    return -1;
}

// The line n must exist, which the callers check first. The end leaves out the break: for "ab" and
// "cd", line(1) runs from 3 to 5.
AccessibleCanvas::Line AccessibleCanvas::line(int n) const
{
    const auto& all = lines();
    int start = 0;
    for (int i = 0; i < n; ++i)
        start += int(all[i].text.size()) + 1;
    return {all[n].text, start, start + int(all[n].text.size())};
}

QString AccessibleCanvas::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const
{
    // Other boundaries are left to Qt, which finds them in what text() and characterCount() give.
    if (type != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
    const int n = lineAt(offset);
    if (n < 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const Line found = line(n);
    *startOffset = found.start;
    *endOffset = found.end;
    return found.text;
}

QString AccessibleCanvas::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const
{
    if (type != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
    const int n = lineAt(offset);
    // Covers both an offset that lies in no line and the first line, which has none before it.
    if (n <= 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const Line found = line(n - 1);
    *startOffset = found.start;
    *endOffset = found.end;
    return found.text;
}

QString AccessibleCanvas::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const
{
    if (type != QAccessible::LineBoundary)
        return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
    const int n = lineAt(offset);
    if (n < 0 || n + 1 >= int(lines().size())) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const Line found = line(n + 1);
    *startOffset = found.start;
    *endOffset = found.end;
    return found.text;
}

// Whatever the offset, the whole text is reported as one run with no attributes.
QString AccessibleCanvas::attributes(
    int, int* startOffset, int* endOffset) const // NOLINT(bugprone-easily-swappable-parameters): Qt's signature
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace fr
