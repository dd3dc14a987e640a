#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>

namespace fr {

// A status bar that no one sees, of no size, in a window: each announcement is a note in it that
// becomes showing, which Orca 43 speaks at once without its role name (Qt before 6.8 has no
// announcements of its own). Every note is a new object, so a screen reader still busy with the
// last one reads that one's own text; the last few are kept for it.
class AnnouncementBar : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementBar(QWidget* window);
    void post(const QString& message);
    QString messageOf(const QWidget* note) const;
    static bool isNote(const QWidget* widget);

private:
    struct Note {
        QPointer<QWidget> widget;
        QString message;
    };
    std::deque<Note> m_notes;
};

} // namespace fr
