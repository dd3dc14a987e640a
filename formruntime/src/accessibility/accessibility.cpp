#include "accessibility/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "accessibility/accessiblecanvas.h"
#include "accessibility/accessibletextbox.h"
#include "accessibility/announcementbar.h"
#include "controls/imagewidget.h"
#include "controls/textboxwidget.h"
#include "drawing/canvaswidget.h"

namespace fr {
namespace {

// Whether the platform last said that an assistive technology listens, or began to.
bool s_listening = false;

class ListeningWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override { s_listening = active; }
};

// The announcement bar: a status bar, so that Orca speaks its notes without a role name, but
// never seen, so that flat review passes it by.
class AccessibleAnnouncementBar : public QAccessibleWidget {
public:
    explicit AccessibleAnnouncementBar(QWidget* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// A note of the announcement bar, named by its message.
class AccessibleNote : public QAccessibleWidget {
public:
    explicit AccessibleNote(QWidget* note) : QAccessibleWidget(note, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        const auto* bar = static_cast<const AnnouncementBar*>(widget()->parentWidget());
        return t == QAccessible::Name && bar ? bar->messageOf(widget()) : QString();
    }
};

// Our widgets as a screen reader sees them: images and drawing areas, which have no standard
// role in Qt, with their names and rectangles; the drawing areas' printed text; the text box's
// text; the announcement bar and its notes.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("fr::ImageWidget"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("fr::CanvasWidget"))
        return new AccessibleCanvas(static_cast<CanvasWidget*>(widget), widget->isWindow() ? QAccessible::Window : QAccessible::Canvas);
    if (className == QLatin1String("fr::TextBoxWidget"))
        return new AccessibleTextBox(static_cast<TextBoxWidget*>(widget));
    if (className == QLatin1String("fr::FormScroller")) // the window of a form that scrolls in it
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("fr::AnnouncementBar"))
        return new AccessibleAnnouncementBar(widget);
    if (className == QLatin1String("QWidget") && AnnouncementBar::isNote(widget))
        return new AccessibleNote(widget);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(factory);
    static ListeningWatch watch;
    QAccessible::installActivationObserver(&watch);
}

bool screenReaderListens() { return s_listening || QAccessible::isActive(); }

void announce(QWidget* window, const QString& message)
{
    if (!window || message.isEmpty() || !screenReaderListens())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(window, message);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    auto* bar = window->findChild<AnnouncementBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new AnnouncementBar(window);
        bar->show();
    }
    bar->post(message);
#endif
}

} // namespace fr
