/*
 * Turns each message into a fresh child widget whose showing is the announcement, and keeps its
 * text so that messageOf can find it by widget.
 */
#include "accessibility/announcementbar.h"

namespace fr {
namespace {

constexpr std::size_t kNotesKept = 8;

} // namespace

AnnouncementBar::AnnouncementBar(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("announcements"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void AnnouncementBar::post(const QString& message)
{
    if (!m_notes.empty() && m_notes.back().widget)
        m_notes.back().widget->hide();
    auto* note = new QWidget(this);
    note->setFocusPolicy(Qt::NoFocus);
    note->setGeometry(0, 0, 0, 0);
    m_notes.push_back({note, message});
    // The ninth note pushes out the first; its widget is deleted before the entry that points to
    // it goes.
    while (m_notes.size() > kNotesKept) {
        delete m_notes.front().widget.data();
        m_notes.pop_front();
    }
    // Shown last, once the message is stored, since a reader may ask for it as soon as the note
    // shows.
    note->show();
}

QString AnnouncementBar::messageOf(const QWidget* note) const
{
    for (const Note& n : m_notes) {
        if (n.widget == note)
            return n.message;
    }
    return {};
}

bool AnnouncementBar::isNote(const QWidget* widget) { return qobject_cast<const AnnouncementBar*>(widget->parentWidget()) != nullptr; }

} // namespace fr
