#include "screenreaderlog.h"

#include <QAccessibleBridge>
#include <QtPlugin>

#include "startup/runtime.h"

namespace fr::test {
namespace {

ScreenReaderLog* s_log = nullptr;

// On the offscreen platform Qt hands what it tells a screen reader, past any update handler, to
// the bridges of accessibility plugins: this one, built into the tests, to the log that listens.
class LogBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface* /*root*/) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override
    {
        if (s_log)
            s_log->hear(event);
    }
};

} // namespace

class LogBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "screenreaderlog.json")
public:
    // Qt keeps its bridges while the process lives; this one stays reachable for that long.
    QAccessibleBridge* create(const QString& /*key*/) override
    {
        static LogBridge* const bridge = new LogBridge;
        return bridge;
    }
};

ScreenReaderLog::ScreenReaderLog()
{
    if (s_log)
        qFatal("one screen reader log at a time");
    s_log = this;
    initRuntime();
    // What the platform says as a screen reader begins to listen, which the runtime hears.
    QAccessible::setActive(true);
}

ScreenReaderLog::~ScreenReaderLog()
{
    QAccessible::setActive(false);
    s_log = nullptr;
}

void ScreenReaderLog::hear(QAccessibleEvent* event)
{
    QAccessibleInterface* a = event->accessibleInterface();
    Heard heard{event->type(), event->object(), a ? a->text(QAccessible::Name) : QString()};
    // Orca 43 speaks a notification as it becomes showing; newer Qt announces instead.
    if (event->type() == QAccessible::ObjectShow && a && a->role() == QAccessible::Notification)
        m_announcements << heard.name;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        const auto* announcement = static_cast<QAccessibleAnnouncementEvent*>(event);
        // Told politely, it waits for what the screen reader is saying; else it is marked.
        const bool polite = announcement->politeness() == QAccessible::AnnouncementPoliteness::Polite;
        m_announcements << (polite ? QString() : QStringLiteral("(assertive) ")) + announcement->message();
    }
#endif
    m_events.push_back(std::move(heard));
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

// Registered as the process starts, before Qt first looks for bridges.
Q_IMPORT_PLUGIN(LogBridgePlugin)

#include "screenreaderlog.moc"
