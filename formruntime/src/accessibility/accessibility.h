#pragma once
#include <QAccessible>
#include <QString>

class QWidget;

namespace fr {

// Once per process, with the application running: the accessible interfaces of our own widgets
// (images, drawing areas, text boxes), and an ear for the platform saying that an assistive
// technology begins or stops to listen.
void installAccessibility();

// Whether a screen reader listens: as the platform last said (QAccessible::setActive, which the
// platform's bridge calls as a screen reader comes and goes) or says now.
bool screenReaderListens();

// Tells a screen reader a message from window, politely: after what it is saying, with no focus
// moving and nothing to be seen.
void announce(QWidget* window, const QString& message);

} // namespace fr
