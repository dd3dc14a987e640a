#include "accessibility/announcer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "accessibility/accessibility.h"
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
        if (!message.isEmpty())
            message += QStringView(u".!?").contains(message.back()) ? QStringLiteral(" ") : QStringLiteral(". ");
        message += part;
    }
    return message;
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
    std::stable_sort(order.begin(), order.end());
    for (const auto& [tab, i] : order) {
        const Row& row = layout[i];
        if (row.kind == Kind::Form) {
            m_watched.push_back({Kind::Form, &window, nullptr, &window.canvas()});
            continue;
        }
        const ControlPrivate& d = Internals::of(*controls.at(row.name));
        Watched watched{row.kind, d.widget, nullptr, nullptr};
        if (row.kind == Kind::PictureBox)
            watched.canvas = &d.widgetAs<CanvasWidget>()->canvas();
        if (row.kind == Kind::TextBox) {
            for (const auto& [name, other] : controls) {
                auto* label = qobject_cast<QLabel*>(Internals::of(*other).widget.data());
                if (label && label->buddy() == d.widget)
                    watched.label = label;
            }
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

Announcer::Shown Announcer::shownBy(const Watched& watched) const
{
    Shown shown;
    if (!watched.widget)
        return shown;
    if (watched.canvas) {
        for (const PrintedLine& line : watched.canvas->printedLines())
            shown.lines.emplace_back(line.at, line.text);
        shown.printCount = watched.canvas->printCount();
    } else if (watched.kind == Kind::Label) {
        shown.text = static_cast<QLabel*>(watched.widget.data())->text();
    } else {
        shown.text = static_cast<QLineEdit*>(watched.widget.data())->text();
    }
    return shown;
}

void Announcer::before()
{
    // Nothing is kept, and nothing costs, while no screen reader listens.
    m_taken = screenReaderListens() && m_window && m_window->isVisible();
    if (!m_taken)
        return;
    m_before.clear();
    for (const Watched& watched : m_watched)
        m_before.push_back(shownBy(watched));
}

QString Announcer::changes() const
{
    if (!m_taken || !m_window || !m_window->isVisible())
        return {};
    QWidget* focus = QApplication::focusWidget();
    const QStringList said = focusSays(focus);
    QStringList parts;
    const auto add = [&](const QString& text) {
        const QString part = text.trimmed();
        if (!part.isEmpty() && !said.contains(part) && !parts.contains(part))
            parts << part;
    };
    for (std::size_t i = 0; i < m_watched.size(); ++i) {
        const Watched& watched = m_watched[i];
        if (!watched.widget || !watched.widget->isVisible() || watched.widget == focus)
            continue;
        const Shown now = shownBy(watched);
        const Shown& was = m_before[i];
        if (watched.canvas) {
            if (now.lines == was.lines)
                continue;
            for (const PrintedLine& line : watched.canvas->printedLines()) {
                if (line.serial >= was.printCount)
                    add(line.text);
            }
        } else if (now.text != was.text && !now.text.trimmed().isEmpty()) {
            const auto* label = static_cast<QLabel*>(watched.label.data());
            add(label && !label->text().trimmed().isEmpty() ? label->text().trimmed() + u' ' + now.text.trimmed() : now.text);
        }
    }
    return joined(parts);
}

void Announcer::after()
{
    if (!events::endRequested())
        announce(m_window, changes());
    m_taken = false;
    m_before.clear();
}

} // namespace fr
