// A form from its layout table: the window, the controls by name (each kind's widget is made in
// controlmakers.cpp), the tab order, the captions that name boxes, and the lookups.

#include "formruntime/form.h"

#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <stdexcept>

#include "controls/captions.h"
#include "controls/coloring.h"
#include "controls/controlmakers.h"
#include "controls/internals.h"
#include "controls/optionwidget.h"
#include "core/events.h"
#include "core/runtimestate.h"
#include "core/units.h"
#include "drawing/desktopcontrast.h"
#include "drawing/fonts.h"
#include "form/formprivate.h"

namespace fr {
namespace {

using units::pixels;

// What is wrong with a row of the layout table, named by the row.
std::invalid_argument rowError(const Row& row, const std::string& what)
{
    return std::invalid_argument(std::string("layout row ") + row.name + ": " + what);
}

// "Image2(3)" is element 3 of the control array Image2; a name without brackets is no element.
std::optional<std::pair<std::string, int>> arrayElementOf(const Row& row)
{
    const std::string_view name = row.name;
    const auto open = name.find('(');
    if (open == std::string_view::npos || name.back() != ')')
        return std::nullopt;
    if (open == 0)
        throw rowError(row, "no array name before the brackets");
    const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
    int index = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || digits.front() == '-' || error != std::errc() || end != digits.data() + digits.size())
        throw rowError(row, "the index in brackets is no whole number from 0 to " + std::to_string(INT_MAX));
    return std::pair(std::string(name.substr(0, open)), index);
}

const char* kindName(Kind kind) { return controlKind(kind).name; }

} // namespace

FormPrivate::FormPrivate(const Layout& layout)
{
    // The first form sets the runtime up where no program's start did (tests build forms alone).
    runtimeState();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (!layout[i].name || !*layout[i].name)
            throw std::invalid_argument("the layout table's row " + std::to_string(i) + " (the form's is 0) has no name");
    }
    if (layout.empty())
        throw std::invalid_argument("a layout table starts with the row of its form");
    if (layout.front().kind != Kind::Form)
        throw rowError(layout.front(), "a layout table starts with the row of its form");
    buildWindow(layout.front());
    for (auto row = layout.begin() + 1; row != layout.end(); ++row)
        addControl(*row);
    layPicturesUnder();
    setTabOrder(layout);
    labelByCaptionAbove(layout);
    color();
    window->paletteChanged = [this] { color(); };
    // Qt tells no change of the desktop's contrast setting: it is looked at again whenever the
    // user comes back to the window, as after changing it.
    window->activated = [this] {
        lookAgainAtDesktop();
        if (highContrastAsked() != coloredForHighContrast)
            color();
    };
    announcer = std::make_unique<Announcer>(layout, *window, byName);
}

void FormPrivate::showWindow()
{
    // The window system frames the window with a title bar and borders that are not known before
    // it is shown; this much is kept free for them.
    constexpr QSize kFrameReserve(16, 48);
    const QScreen* screen = window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QSize needed = window->size() + kFrameReserve;
    if (available.isEmpty() || (needed.width() <= available.width() && needed.height() <= available.height())) {
        window->show();
        return;
    }
    scroller = std::make_unique<FormScroller>(window.get());
    scroller->setGeometry(available);
    scroller->showMaximized();
}

void FormPrivate::color()
{
    lookAgainAtDesktop();
    coloredForHighContrast = highContrastAsked();
    const Shade formGround = colorWindow(*window, props);
    if (scroller)
        scroller->colorAround();
    std::map<const ControlPrivate*, Shade> frameGrounds;
    for (const auto& control : controls) {
        ControlPrivate& d = Internals::of(*control);
        const Shade ground = colorControl(d, d.frame ? frameGrounds.at(d.frame) : formGround);
        if (d.kind == Kind::Frame)
            frameGrounds.emplace(&d, ground);
    }
}

void FormPrivate::buildWindow(const Row& row)
{
    window = std::make_unique<CanvasWidget>(nullptr, makeFont(row.font), false);
    props = row.props;
    window->setObjectName(QString::fromUtf8(row.name));
    window->setAccessibleName(QString::fromUtf8(row.caption));
    caption = row.caption;
    window->setWindowTitle(QString::fromUtf8(row.caption));
    window->setFont(makeFont(row.font));
    window->resize(pixels(row.width), pixels(row.height));
    window->canvas().setClientSize(window->size());
}

void FormPrivate::addControl(const Row& row)
{
    if (row.kind == Kind::Form)
        throw rowError(row, "a second form; only the first row is the form's");
    if (byName.count(row.name))
        throw rowError(row, "the name comes twice");
    const std::optional<std::pair<std::string, int>> element = arrayElementOf(row);
    QWidget* parent = window.get();
    ControlPrivate* frame = nullptr;
    if (row.props.in) {
        const auto found = byName.find(std::string_view(row.props.in));
        if (found == byName.end())
            throw rowError(row, std::string("it is in ") + row.props.in + ", which comes later or not at all");
        if (Internals::of(*found->second).kind != Kind::Frame)
            throw rowError(row, std::string("it is in ") + row.props.in + ", which is no Frame");
        frame = &Internals::of(*found->second);
        parent = frame->widget;
    }
    auto d = std::make_unique<ControlPrivate>();
    d->frame = frame;
    d->name = row.name;
    d->kind = row.kind;
    d->baseFont = makeFont(row.font);
    d->autoSize = row.props.autoSize;
    std::unique_ptr<Control> control = makeControl(row, parent, std::move(d));

    if (element)
        arrays[element->first][element->second] = control.get();
    byName.emplace(row.name, control.get());
    controls.push_back(std::move(control));
}

void FormPrivate::layPicturesUnder()
{
    // Lowered from the last, so that the pictures keep the table's order among themselves.
    for (auto control = controls.rbegin(); control != controls.rend(); ++control) {
        const ControlPrivate& d = Internals::of(**control);
        if (d.kind == Kind::Image)
            d.widget->lower();
    }
}

void FormPrivate::setTabOrder(const Layout& layout)
{
    std::vector<std::pair<int, QWidget*>> order;
    for (const Row& row : layout) {
        const auto it = byName.find(std::string_view(row.name));
        if (row.tab < 0 || it == byName.end())
            continue;
        QWidget* w = Internals::of(*it->second).widget;
        if (w->focusPolicy() != Qt::NoFocus)
            order.emplace_back(row.tab, w);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1].second, order[i].second);
    for (const auto& [tab, w] : order) {
        if (!w->isHidden() && w->isEnabled()) {
            firstFocus = w;
            break;
        }
    }
    // Each group of option buttons is one stop, at its first while none is chosen.
    for (const auto& control : controls) {
        const ControlPrivate& d = Internals::of(*control);
        if (d.kind == Kind::OptionButton)
            OptionWidget::settleTabStop(d.widget->parentWidget());
    }
}

void FormPrivate::labelByCaptionAbove(const Layout& layout)
{
    for (const Row& row : layout) {
        if (row.kind != Kind::TextBox && row.kind != Kind::ListBox && row.kind != Kind::PictureBox)
            continue;
        const Row* label = labelAbove(layout, row);
        if (!label)
            continue;
        // The buddy gives the box the label's caption as its name, as it reads now, and the
        // labelled-by relation.
        QWidget* box = Internals::of(*byName.at(row.name)).widget;
        auto* above = Internals::of(*byName.at(label->name)).widgetAs<QLabel>();
        above->setBuddy(box);
        // Qt names a list by its own name alone, never by a buddy or relation: the caption is
        // copied, and the label keeps the copy current.
        if (row.kind == Kind::ListBox)
            box->setAccessibleName(above->text());
    }
}

// The builders take the table as a Layout, a copy held only while the form is built.
Form::Form(std::span<const Row> table) : Surface(nullptr), m_d(std::make_unique<FormPrivate>(Layout(table.begin(), table.end())))
{
    m_canvas = &m_d->window->canvas();
}

Form::~Form() = default;

void Form::show()
{
    events::deliver(onLoad, "Load of " + m_d->caption);
    if (events::endRequested())
        return;
    m_d->showWindow();
    if (m_d->firstFocus)
        m_d->firstFocus->setFocus(Qt::TabFocusReason);
}

std::string Form::caption() const { return m_d->caption; }

Control& Form::find(std::string_view name, std::optional<Kind> kind) const
{
    const auto it = m_d->byName.find(name);
    if (it == m_d->byName.end())
        throw std::invalid_argument(m_d->caption + " has no " + (kind ? kindName(*kind) : "control") + " named " + std::string(name));
    const Kind found = Internals::of(*it->second).kind;
    if (kind && found != *kind)
        throw std::invalid_argument(
            m_d->caption + "'s " + std::string(name) + " is of kind " + kindName(found) + ", not " + kindName(*kind));
    return *it->second;
}

std::map<int, Control*> Form::findElements(std::string_view name, std::optional<Kind> kind) const
{
    const auto it = m_d->arrays.find(name);
    if (it == m_d->arrays.end())
        throw std::invalid_argument(m_d->caption + " has no control array named " + std::string(name));
    for (const auto& [index, control] : it->second) {
        if (kind && Internals::of(*control).kind != *kind)
            throw std::invalid_argument(m_d->caption + "'s " + std::string(name) + " is not an array of " + kindName(*kind));
    }
    return it->second;
}

} // namespace fr
