/*
 * Reads and changes the rows and the choice of a list widget, which holds all the state; with no
 * row chosen the index is -1 and the text is empty.
 */
#include "formruntime/listbox.h"

#include "controls/controlprivate.h"
#include "controls/listwidget.h"

namespace fr {

void ListBox::AddItem(const std::string& text) { m_d->widgetAs<ListWidget>()->addItem(QString::fromStdString(text)); }
int ListBox::listCount() const { return m_d->widgetAs<ListWidget>()->count(); }
int ListBox::listIndex() const { return m_d->widgetAs<ListWidget>()->chosenRow(); }

std::string ListBox::list(int row) const
{
    const QListWidgetItem* item = m_d->widgetAs<ListWidget>()->item(row);
    return item ? item->text().toStdString() : std::string();
}

std::string ListBox::text() const { return list(listIndex()); }

void ListBox::setListIndex(int row)
{
    ListWidget* list = m_d->widgetAs<ListWidget>();
    // Any row outside the list, such as 3 of 3, un-chooses. Clearing the selection alone would
    // leave the current row in place.
    if (row < 0 || row >= list->count()) {
        list->clearSelection();
        list->selectionModel()->clearCurrentIndex();
        return;
    }
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

} // namespace fr
