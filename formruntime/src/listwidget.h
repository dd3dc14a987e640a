#pragma once
#include <QListWidget>
#include <functional>

namespace fr {

// A list box that reports a Click whenever its chosen row changes, and when the user clicks
// the row that is already chosen.
class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent);
    std::function<void()> clicked;
    int chosenRow() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int m_rowAtPress = -2;
};

} // namespace fr
