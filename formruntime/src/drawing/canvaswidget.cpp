/*
 * Resizing gives the canvas the area inside the frame, and painting copies its image back to that
 * same area before border and focus ring go on top.
 */
#include "drawing/canvaswidget.h"

#include <QPaintEvent>

#include "drawing/focusring.h"

namespace fr {

CanvasWidget::CanvasWidget(QWidget* parent, const QFont& font, bool bordered)
    : QFrame(parent), m_canvas(std::make_unique<Canvas>(this, font))
{
    if (bordered) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
    // Qt then erases nothing before paintEvent, which has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CanvasWidget::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::ApplicationPaletteChange || type == QEvent::ThemeChange) && paletteChanged)
        paletteChanged();
    if (type == QEvent::ActivationChange && activated)
        activated();
    return QFrame::event(event);
}

void CanvasWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    // The canvas image never shrinks, so in a widget made smaller it would otherwise run over the
    // border.
    p.setClipRegion(event->region() & inner);
    // Until the first drawing the canvas has no image, and this fill is all that shows.
    p.fillRect(inner, palette().color(QPalette::Window));
    m_canvas->paintOn(p, inner.topLeft());
    p.setClipping(false);
    // Ended here because the frame and the ring each open their own painter on this widget.
    p.end();
    if (frameShape() != QFrame::NoFrame) {
        QPainter fp(this);
        drawFrame(&fp);
    }
    // Over the border (or the outermost pixels where there is none), on the screen only: the
    // retained drawing stays as the program made it.
    if (hasFocus())
        paintFocusRing(this, this, QPalette::Window, {palette().color(QPalette::Dark), palette().color(QPalette::Light)});
}

void CanvasWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // With the 2-pixel border, a 100 x 80 widget gives its canvas 96 x 76.
    m_canvas->setClientSize(contentsRect().size());
}

} // namespace fr
