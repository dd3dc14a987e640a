#pragma once
#include <QAccessible>

namespace fr {

// Images and drawing areas have no standard role of their own in Qt; give them one, with
// their names and rectangles, so that a screen reader finds them.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

} // namespace fr
