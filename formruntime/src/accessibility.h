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

// While it lives, the caret and selection events of widget reach no screen reader. A text box
// reports them as the focus moves in, before Qt reports the focus itself, and Orca then takes
// the focus as nothing new and never names the box; the focus event that follows tells all.
// As the focus moves out, the text it unselects is nothing the user did ("Text unselected").
class FocusMove {
public:
    explicit FocusMove(QObject* widget);
    ~FocusMove();
    FocusMove(const FocusMove&) = delete;
    FocusMove& operator=(const FocusMove&) = delete;

private:
    QObject* m_before;
};

} // namespace fr
