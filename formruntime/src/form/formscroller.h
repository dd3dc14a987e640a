#pragma once
#include <QScrollArea>

namespace fr {

class CanvasWidget;

// The window of a form that is larger than the screen's available area, as a large scale makes
// it: it takes that area (maximized, as the window system fits it with its frame) and the form's
// client area scrolls in it, following the focus; where the client area is the smaller, the
// window's ground is the form's.
class FormScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit FormScroller(CanvasWidget* form);
    void colorAround(); // the ground around the client area: the form's

protected:
    bool event(QEvent* event) override;
};

} // namespace fr
