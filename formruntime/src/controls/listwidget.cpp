#include "controls/listwidget.h"

#include <QMouseEvent>

#include "drawing/focusring.h"

namespace fr {

ListWidget::ListWidget(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (clicked)
            clicked();
    });
}

int ListWidget::chosenRow() const
{
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    return chosen.isEmpty() ? -1 : chosen.first().row();
}

QItemSelectionModel::SelectionFlags ListWidget::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (chosenRow() < 0)
        return command;
    // Neither a click or drag beside the rows nor a Ctrl+click or Ctrl+Space on the chosen row
    // un-chooses it.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    if (command & QItemSelectionModel::Deselect)
        return QItemSelectionModel::ClearAndSelect;
    return command;
}

void ListWidget::mousePressEvent(QMouseEvent* event)
{
    m_rowAtPress = indexAt(event->position().toPoint()).isValid() ? chosenRow() : -2;
    QListWidget::mousePressEvent(event);
}

void ListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool sameRowAgain = m_rowAtPress >= 0 && at.isValid() && at.row() == m_rowAtPress && chosenRow() == m_rowAtPress;
    m_rowAtPress = -2;
    if (sameRowAgain && clicked)
        clicked();
}

void ListWidget::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    // Focus alone puts the cursor on row 0 unchosen; the first arrow key must choose row 0, not 1.
    if (chosenRow() < 0)
        selectionModel()->clearCurrentIndex();
    update(); // the ring, on the frame and on the rows
    viewport()->update();
}

void ListWidget::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    update();
    viewport()->update();
}

// The ring lies over the list's own frame and the rows' outermost pixels; the style marks only
// a current row, and the list opens with none.
bool ListWidget::event(QEvent* event)
{
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Paint && hasFocus())
        paintFocusRing(this, this, QPalette::Base, {styleOutline(palette())});
    return handled;
}

void ListWidget::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (hasFocus())
        paintFocusRing(viewport(), this, QPalette::Base, {styleOutline(palette())});
}

} // namespace fr
