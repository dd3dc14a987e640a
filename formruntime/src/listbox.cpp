/*
 * Gives programs a list box's rows and choice by row number, counted from 0, straight from its
 * ListWidget.
 */
#include "formruntime/listbox.h"

#include "controlprivate.h"
#include "listwidget.h"

namespace fr {

static ListWidget* listOf(ControlPrivate* d) { return static_cast<ListWidget*>(d->widget.data()); }

void ListBox::AddItem(const std::string& text) { listOf(m_d)->addItem(QString::fromStdString(text)); }
int ListBox::listCount() const { return listOf(m_d)->count(); }
int ListBox::listIndex() const { return listOf(m_d)->chosenRow(); }

std::string ListBox::list(int row) const
{
    // item gives null for a row outside the list, so text() is empty when no row is chosen.
    const QListWidgetItem* item = listOf(m_d)->item(row);
    return item ? item->text().toStdString() : std::string();
}

std::string ListBox::text() const { return list(listIndex()); }

void ListBox::setListIndex(int row)
{
    ListWidget* list = listOf(m_d);
    // With three rows, 0 to 2 choose and -1 or 3 clears. Selection and current row are separate in
    // Qt, so both are cleared.
    if (row < 0 || row >= list->count()) {
        list->clearSelection();
        list->selectionModel()->clearCurrentIndex();
        return;
    }
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

} // namespace fr
