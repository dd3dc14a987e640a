#pragma once
#include <QListWidget>
#include <functional>

namespace fr {

// A list box that reports a Click whenever its chosen row changes, and when the user clicks
// the row that is already chosen. Once the user has chosen a row, some row stays chosen.
class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent);
    std::function<void()> clicked;
    int chosenRow() const;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rowAtPress = -2;
};

} // namespace fr
