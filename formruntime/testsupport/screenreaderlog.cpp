#include "screenreaderlog.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include "accessibility/accessibility.h"
#include "startup/runtime.h"

namespace fr::test {

namespace {
ScreenReaderLog* s_log = nullptr;

// Qt reports changes only while an assistive technology listens; the platform says whether one does.
void setListening(bool on)
{
    if (QPlatformAccessibility* accessibility = QGuiApplicationPrivate::platformIntegration()->accessibility())
        accessibility->setActive(on);
}
} // namespace

ScreenReaderLog::ScreenReaderLog()
{
    if (s_log)
        qFatal("one screen reader log at a time");
    s_log = this;
    initRuntime(); // which puts its filter between Qt and the platform; the log hears what passes
    listenBehindFilter([](QAccessibleEvent* event) {
        QAccessibleInterface* a = event->accessibleInterface();
        Heard heard{event->type(), event->object(), a ? a->text(QAccessible::Name) : QString()};
        // Orca 43 speaks a notification as it becomes showing; newer Qt announces instead.
        if (event->type() == QAccessible::ObjectShow && a && a->role() == QAccessible::Notification)
            s_log->m_announcements << heard.name;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement) {
            const auto* announcement = static_cast<QAccessibleAnnouncementEvent*>(event);
            // Told politely, it waits for what the screen reader is saying; else it is marked.
            const bool polite = announcement->politeness() == QAccessible::AnnouncementPoliteness::Polite;
            s_log->m_announcements << (polite ? QString() : QStringLiteral("(assertive) ")) + announcement->message();
        }
#endif
        s_log->m_events.push_back(std::move(heard));
        if (QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility())
            bridge->notifyAccessibilityUpdate(event);
    });
    setListening(true);
    if (!QAccessible::isActive())
        qFatal("this platform reports no accessibility changes");
}

ScreenReaderLog::~ScreenReaderLog()
{
    setListening(false);
    listenBehindFilter(nullptr);
    s_log = nullptr;
}

std::vector<std::pair<QObject*, QString>> ScreenReaderLog::nameChanges() const
{
    std::vector<std::pair<QObject*, QString>> changes;
    for (const Heard& heard : m_events) {
        if (heard.type == QAccessible::NameChanged)
            changes.emplace_back(heard.object, heard.name);
    }
    return changes;
}

} // namespace fr::test
