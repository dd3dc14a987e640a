#include "form/formscroller.h"

#include <QCoreApplication>
#include <QEvent>

#include "drawing/canvaswidget.h"

namespace fr {

FormScroller::FormScroller(CanvasWidget* form)
{
    setFrameShape(QFrame::NoFrame);
    // No stop of its own in the tab order, which stays the table's; Tab scrolls to the control
    // it reaches.
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(form->windowTitle());
    setAccessibleName(form->accessibleName());
    setWidgetResizable(false);
    setWidget(form); // which makes it a child, shown with the scroller
    colorAround();
}

void FormScroller::colorAround()
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, widget()->palette().color(QPalette::Window));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

bool FormScroller::event(QEvent* event)
{
    // The window alone hears that the desktop's theme changed; the form recolors on it.
    if (event->type() == QEvent::ThemeChange && widget()) {
        QEvent changed(QEvent::ThemeChange);
        QCoreApplication::sendEvent(widget(), &changed);
    }
    return QScrollArea::event(event);
}

} // namespace fr
