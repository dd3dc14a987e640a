#pragma once
#include <QAccessible>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace fr::test {

// Listens as a screen reader would while it lives, and keeps what Qt tells it: every event with
// the name its object has at that moment, and the runtime's announcements (one message for the
// handlers of one click). Qt's own accessibility stays off (nothing public switches it on
// offscreen): the runtime hears that a screen reader listens, and the log hears what Qt hands
// the platform.
class ScreenReaderLog {
public:
    struct Heard {
        QAccessible::Event type;
        QObject* object;
        QString name;
    };
    ScreenReaderLog();
    ~ScreenReaderLog();
    ScreenReaderLog(const ScreenReaderLog&) = delete;
    ScreenReaderLog& operator=(const ScreenReaderLog&) = delete;
    const std::vector<Heard>& events() const { return m_events; }
    std::vector<std::pair<QObject*, QString>> nameChanges() const;
    const QStringList& announcements() const { return m_announcements; }
    // What the platform is told, handed on by the tests' accessibility bridge.
    void hear(QAccessibleEvent* event);

private:
    std::vector<Heard> m_events;
    QStringList m_announcements;
};

} // namespace fr::test
