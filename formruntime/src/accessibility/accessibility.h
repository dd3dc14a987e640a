#pragma once
#include <QAccessible>
#include <QString>

class QWidget;

namespace fr {

// Once per process, with the application running: the accessible interfaces of our own widgets
// (images, drawing areas, text boxes), and the filter through which Qt's accessibility events
// pass on to the screen reader. Everything here that needs Qt's internals is in this file.
void installAccessibility();

// Tests hear here what passes the filter, in place of the platform's bridge; null ends that.
void listenBehindFilter(QAccessible::UpdateHandler listener);

// Tells a screen reader a message from window, politely: after what it is saying, with no focus
// moving and nothing to be seen.
void announce(QWidget* window, const QString& message);

} // namespace fr
