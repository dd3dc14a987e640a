#include "controls/controlmakers.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <iterator>
#include <stdexcept>
#include <string>

#include "controls/imagewidget.h"
#include "controls/internals.h"
#include "controls/labelfit.h"
#include "controls/listwidget.h"
#include "controls/optionwidget.h"
#include "controls/textboxwidget.h"
#include "controls/wrapbutton.h"
#include "core/events.h"
#include "core/units.h"
#include "drawing/canvaswidget.h"
#include "formruntime/commandbutton.h"
#include "formruntime/image.h"
#include "formruntime/label.h"
#include "formruntime/listbox.h"
#include "formruntime/optionbutton.h"
#include "formruntime/picturebox.h"
#include "formruntime/textbox.h"

namespace fr {
namespace {

QString captionOf(const Row& row) { return QString::fromUtf8(row.caption ? row.caption : ""); }

Qt::Alignment horizontal(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Right: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    case Alignment::Left: break;
    }
    return Qt::AlignLeft;
}

bool bordered(const Row& row)
{
    switch (row.props.borderStyle) {
    case BorderStyle::None: return false;
    case BorderStyle::FixedSingle: return true;
    case BorderStyle::KindDefault: break;
    }
    return controlKind(row.kind).bordered;
}

// What every kind has: the row's name, font, place and visibility. Its colors follow once the
// form is built (coloring.h), since they depend on what it stands on and on the desktop.
void place(QWidget* w, const Row& row, ControlPrivate& d)
{
    d.widget = w;
    d.props = row.props;
    w->setObjectName(QString::fromUtf8(row.name));
    w->setFont(d.baseFont);
    w->setGeometry(units::pixels(row.left), units::pixels(row.top), units::pixels(row.width), units::pixels(row.height));
    if (!row.props.visible)
        w->setVisible(false);
}

// The control's Click handler, run through the event queue.
template <class C>
auto clickOf(C* control, const Row& row)
{
    return [control, what = std::string("Click of ") + row.name] { events::deliver(control->onClick, what); };
}

std::unique_ptr<Control> makeCommandButton(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* button = new WrapButton(captionOf(row), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    place(button, row, *d);
    auto control = std::make_unique<CommandButton>(std::move(d));
    QObject::connect(button, &QPushButton::clicked, button, clickOf(control.get(), row));
    return control;
}

std::unique_ptr<Control> makeLabel(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* label = new QLabel(captionOf(row), parent);
    label->setTextFormat(Qt::PlainText);
    label->setMargin(0);
    label->setIndent(0);
    label->setWordWrap(!row.props.autoSize);
    label->setAlignment(horizontal(row.props.alignment) | Qt::AlignTop);
    if (bordered(row)) {
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    place(label, row, *d);
    fitLabel(*d); // in its place and font, and once it is known to be hidden
    return std::make_unique<Label>(std::move(d));
}

std::unique_ptr<Control> makeTextBox(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* edit = new TextBoxWidget(captionOf(row), parent);
    edit->setAlignment(horizontal(row.props.alignment) | Qt::AlignVCenter);
    edit->setFrame(bordered(row));
    // Named by the caption above it, where the form finds one; else by nothing, as it shows
    // none. A control's table name is no word of the window's.
    place(edit, row, *d);
    return std::make_unique<TextBox>(std::move(d));
}

std::unique_ptr<Control> makeImage(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* image = new ImageWidget(parent, row.props.stretch, bordered(row));
    // A picture is named only by a caption its row gives it.
    image->setAccessibleName(captionOf(row).trimmed());
    place(image, row, *d);
    return std::make_unique<Image>(std::move(d));
}

std::unique_ptr<Control> makeListBox(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* list = new ListWidget(parent);
    place(list, row, *d);
    auto control = std::make_unique<ListBox>(std::move(d));
    list->clicked = clickOf(control.get(), row);
    return control;
}

std::unique_ptr<Control> makePictureBox(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* box = new CanvasWidget(parent, d->baseFont, bordered(row));
    box->setFocusPolicy(Qt::StrongFocus);
    // Named by the caption above it, where the form finds one.
    place(box, row, *d);
    box->canvas().setClientSize(box->contentsRect().size()); // inside the border it now has
    return Internals::makePictureBox(std::move(d), &box->canvas());
}

std::unique_ptr<Control> makeOptionButton(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* radio = new OptionWidget(captionOf(row), parent);
    radio->setFocusPolicy(Qt::StrongFocus);
    place(radio, row, *d);
    auto control = std::make_unique<OptionButton>(std::move(d));
    QObject::connect(radio, &QRadioButton::clicked, radio, clickOf(control.get(), row));
    return control;
}

std::unique_ptr<Control> makeFrame(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    auto* frame = new QGroupBox(captionOf(row), parent);
    frame->setFocusPolicy(Qt::NoFocus);
    styleFrame(frame, d->baseFont, std::nullopt);
    place(frame, row, *d);
    return std::make_unique<Control>(std::move(d));
}

} // namespace

void styleFrame(QGroupBox* frame, const QFont& font, std::optional<QColor> titleGround)
{
    // The title breaks the frame's top line instead of standing above it, so the controls
    // inside keep the distance from the line that their table gives them.
    QString sheet = QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                   " QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 1px; }")
                        .arg(QFontMetrics(font).height() / 2);
    if (titleGround)
        sheet += QStringLiteral(" QGroupBox::title { background-color: %1; }").arg(titleGround->name());
    if (sheet != frame->styleSheet())
        frame->setStyleSheet(sheet);
}

namespace {

// A stock widget of class W with the caption as its text, or with none.
template <class W>
QWidget* stockWith(const QString& caption, QWidget* parent)
{
    return new W(caption, parent);
}
template <class W>
QWidget* stockWithout(const QString&, QWidget* parent)
{
    return new W(parent);
}

QWidget* stockPictureBox(const QString&, QWidget* parent)
{
    auto* box = new QLabel(parent);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return box;
}

// In the order of Kind.
constexpr ControlKind kKinds[] = {
    //   kind                 name             maker              bordered  stock widget
    {Kind::Form, "Form", nullptr, false, nullptr},
    {Kind::CommandButton, "CommandButton", makeCommandButton, false, stockWith<QPushButton>},
    {Kind::Label, "Label", makeLabel, false, stockWith<QLabel>},
    {Kind::TextBox, "TextBox", makeTextBox, true, stockWith<QLineEdit>},
    {Kind::Image, "Image", makeImage, false, stockWithout<QLabel>},
    {Kind::ListBox, "ListBox", makeListBox, false, stockWithout<QListWidget>},
    {Kind::PictureBox, "PictureBox", makePictureBox, true, stockPictureBox},
    {Kind::OptionButton, "OptionButton", makeOptionButton, false, stockWith<QRadioButton>},
    {Kind::Frame, "Frame", makeFrame, false, stockWith<QGroupBox>},
};

constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (kKinds[i].kind != Kind(i))
            return false;
    }
    return true;
}
static_assert(inKindOrder(), "one row a kind, in the order of Kind");

} // namespace

const ControlKind& controlKind(Kind kind)
{
    const auto i = std::size_t(kind);
    if (i >= std::size(kKinds))
        throw std::logic_error("a kind of control with no row in the table of kinds");
    return kKinds[i];
}

std::unique_ptr<Control> makeControl(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d)
{
    const ControlKind& kind = controlKind(row.kind);
    if (!kind.make)
        throw std::logic_error("a form is no control"); // the form refuses a second form row first
    return kind.make(row, parent, std::move(d));
}

} // namespace fr
