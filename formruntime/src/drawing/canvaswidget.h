#pragma once
#include <QFrame>
#include <functional>
#include <memory>

#include "drawing/canvas.h"

namespace fr {

// A window's client area or a picture box: paints its retained canvas, and a focus frame over
// its border while it has the focus.
class CanvasWidget : public QFrame {
    Q_OBJECT
public:
    CanvasWidget(QWidget* parent, const QFont& font, bool bordered);
    Canvas& canvas() { return *m_canvas; }
    std::function<void()> paletteChanged; // a window's: the desktop's palette or theme changed
    std::function<void()> activated;      // a window's: it became the active window, or stopped being it

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Canvas> m_canvas;
};

} // namespace fr
