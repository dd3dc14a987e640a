/*
 * Finds what handlers wrote by comparing counters, not texts. The constructor lists the widgets to
 * watch in tab order, before() notes each one's count, and after() builds a message from those
 * whose count has moved and passes it to announce(). Live announcers register themselves in the
 * runtime state, which lets beforeAll() and afterAll() reach every form. A before() must come
 * ahead of its after(), or nothing is said.
 */
#include "accessibility/announcer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <algorithm>

#include "accessibility/accessibility.h"
#include "controls/captions.h"
#include "controls/internals.h"
#include "core/events.h"
#include "core/runtimestate.h"
#include "drawing/canvaswidget.h"

namespace fr {
namespace {

std::vector<Announcer*>& liveAnnouncers() { return runtimeState().announcers; }

// What the screen reader says of the focused control as the key press lands: its name, its text
// and, in a list, the row it is on.
QStringList focusSays(QWidget* focus)
{
    QStringList says;
    if (!focus)
        return says;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(focus)) {
        says << a->text(QAccessible::Name).trimmed() << a->text(QAccessible::Value).trimmed();
        // Where focus lies on a child, such as a list's row, its name counts as said too.
        if (QAccessibleInterface* child = a->focusChild())
            says << child->text(QAccessible::Name).trimmed();
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(focus))
        says << view->currentIndex().data(Qt::DisplayRole).toString().trimmed();
    return says;
}

// One message: the parts spoken as sentences of their own.
QString joined(const QStringList& parts)
{
    QString message;
    for (const QString& part : parts) {
        // A part that ends a sentence itself gets only a space after it: "Готово!" and "24" become
        // "Готово! 24", while "9" and "24" become "9. 24".
        if (!message.isEmpty())
            message += QStringView(u".!?").contains(message.back()) ? QStringLiteral(" ") : QStringLiteral(". ");
        message += part;
    }
    return message;
}

// A caption's text where the window shows it.
QString shownCaption(const QLabel* label) { return label && label->isVisible() ? label->text().trimmed() : QString(); }

QLabel* labelOf(const std::map<std::string, Control*, std::less<>>& controls, const Row* row)
{
    // No row gives no label; a row whose name is missing from the controls makes at() throw.
    return row ? Internals::of(*controls.at(row->name)).widgetAs<QLabel>() : nullptr;
}

} // namespace

Announcer::Announcer(const Layout& layout, CanvasWidget& window, const std::map<std::string, Control*, std::less<>>& controls)
    : m_window(&window)
{
    std::vector<std::pair<int, std::size_t>> order; // tab index, row
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const Kind kind = layout[i].kind;
        if (kind == Kind::Form || kind == Kind::Label || kind == Kind::TextBox || kind == Kind::PictureBox)
            order.emplace_back(layout[i].tab, i);
    }
    // The pairs compare by tab index and then by row number, so equal tab indexes keep the table's
    // order.
    std::stable_sort(order.begin(), order.end());
    for (const auto& [tab, i] : order) {
        const Row& row = layout[i];
        if (row.kind == Kind::Form) {
            m_watched.push_back({&window, nullptr, &window.canvas(), nullptr, nullptr});
            continue;
        }
        // The addresses of this and of the canvases are kept as plain pointers, unlike the
        // widgets, so the controls must stay alive for as long as before() may run.
        const ControlPrivate& d = Internals::of(*controls.at(row.name));
        Watched watched{d.widget, &d, nullptr, nullptr, nullptr};
        if (row.kind == Kind::PictureBox)
            watched.canvas = &d.widgetAs<CanvasWidget>()->canvas();
        if (row.kind == Kind::TextBox)
            watched.captionBefore = labelOf(controls, labelAbove(layout, row));
        if (row.kind == Kind::Label) {
            const CaptionsBeside captions = captionsBeside(layout, row);
            watched.captionBefore = labelOf(controls, captions.before);
            watched.captionAfter = labelOf(controls, captions.after);
        }
        m_watched.push_back(watched);
    }
    liveAnnouncers().push_back(this);
}

Announcer::~Announcer()
{
    auto& all = liveAnnouncers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Announcer::beforeAll()
{
    for (Announcer* a : liveAnnouncers())
        a->before();
}

void Announcer::afterAll()
{
    for (Announcer* a : liveAnnouncers())
        a->after();
}

void Announcer::before()
{
    // Nothing is kept, and nothing costs, while no screen reader listens.
    m_taken = screenReaderListens() && m_window && m_window->isVisible();
    if (!m_taken)
        return;
    m_was.clear();
    // Entry i here belongs to entry i of m_watched, and message() relies on that. Canvases count
    // prints, the others count writes.
    for (const Watched& watched : m_watched)
        m_was.push_back(watched.canvas ? watched.canvas->printCount() : watched.control->writes);
}

QString Announcer::message() const
{
    if (!m_taken || !m_window || !m_window->isVisible())
        return {};
    QWidget* focus = QApplication::focusWidget();
    const QStringList said = focusSays(focus);
    QStringList parts;
    for (std::size_t i = 0; i < m_watched.size(); ++i) {
        const Watched& watched = m_watched[i];
        // The focused control is passed over because the reader speaks it itself.
        if (!watched.widget || !watched.widget->isVisible() || watched.widget == focus)
            continue;
        if (watched.canvas) {
            for (const PrintedLine& line : watched.canvas->printedLines()) {
                const QString text = line.text.trimmed();
                // A serial at or above the count noted earlier marks a line printed since then;
                // older lines still on the canvas are left out.
                if (line.serial >= m_was[i] && !text.isEmpty())
                    parts << text;
            }
            continue;
        }
        // The count moves on a write even if the text stays the same, so a repeated result is
        // still told.
        if (watched.control->writes == m_was[i])
            continue;
        // Forms and picture boxes have a canvas and were dealt with above, so only labels and text
        // boxes get here and the kind decides the cast.
        const QString value = watched.control->kind == Kind::Label ? static_cast<QLabel*>(watched.widget.data())->text().trimmed()
                                                                   : static_cast<QLineEdit*>(watched.widget.data())->text().trimmed();
        if (value.isEmpty() || said.contains(value))
            continue;
        QStringList words{shownCaption(watched.captionBefore), value, shownCaption(watched.captionAfter)};
        // A missing, hidden or empty caption is an empty string; dropping it keeps the join from
        // leaving stray spaces, so "24" without captions stays "24".
        words.removeAll(QString());
        const QString part = words.join(u' ');
        if (!said.contains(part) && !parts.contains(part))
            parts << part;
    }
    return joined(parts);
}

void Announcer::after()
{
    if (!events::endRequested())
        announce(m_window, message());
    // Cleared even when the program is ending and nothing was said, so a later after() without its
    // own before() finds nothing to tell.
    m_taken = false;
    m_was.clear();
}

} // namespace fr
