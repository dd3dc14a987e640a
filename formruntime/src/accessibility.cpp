/*
 * Chooses a screen reader role by the class name Qt passes in, and leaves other widgets to Qt.
 */
#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "canvaswidget.h"
#include "imagewidget.h"

namespace fr {

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("fr::ImageWidget"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    // A canvas that is a top-level window is announced as a window, not a drawing area.
    if (className == QLatin1String("fr::CanvasWidget"))
        return new QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Canvas);
    return nullptr;
}

} // namespace fr
