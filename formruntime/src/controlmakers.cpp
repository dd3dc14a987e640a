#include "controlmakers.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <stdexcept>
#include <string>

#include "canvaswidget.h"
#include "events.h"
#include "formruntime/commandbutton.h"
#include "formruntime/image.h"
#include "formruntime/label.h"
#include "formruntime/listbox.h"
#include "formruntime/optionbutton.h"
#include "formruntime/picturebox.h"
#include "formruntime/textbox.h"
#include "imagewidget.h"
#include "internals.h"
#include "labelfit.h"
#include "listwidget.h"
#include "optionwidget.h"
#include "textboxwidget.h"
#include "units.h"
#include "wrapbutton.h"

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

// The one place that knows which kinds have a border when the table says nothing.
bool bordered(const Row& row)
{
    switch (row.props.borderStyle) {
    case BorderStyle::None: return false;
    case BorderStyle::FixedSingle: return true;
    case BorderStyle::KindDefault: break;
    }
    return row.kind == Kind::TextBox || row.kind == Kind::PictureBox;
}

// What every kind has: the row's name, font, place and visibility. Its colours follow once the
// form is built (colouring.h), since they depend on what it stands on and on the desktop.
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

// A control with a caption is named by it, read live, so a screen reader hears every caption
// the program writes; one without is named by its control name.
void nameByControlName(QWidget* w, const Row& row) { w->setAccessibleName(QString::fromUtf8(row.name)); }

// The control's Click handler, run through the event queue.
template <class C>
auto clickOf(C* control, const Row& row)
{
    return [control, what = std::string("Click of ") + row.name] { events::deliver(control->onClick, what); };
}

std::unique_ptr<Control> makeCommandButton(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* button = new WrapButton(captionOf(row), parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    place(button, row, d);
    auto control = std::make_unique<CommandButton>(&d);
    QObject::connect(button, &QPushButton::clicked, button, clickOf(control.get(), row));
    return control;
}

std::unique_ptr<Control> makeLabel(const Row& row, QWidget* parent, ControlPrivate& d)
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
    place(label, row, d);
    fitLabel(d); // in its place and font, and once it is known to be hidden
    return std::make_unique<Label>(&d);
}

std::unique_ptr<Control> makeTextBox(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* edit = new TextBoxWidget(captionOf(row), parent);
    edit->setAlignment(horizontal(row.props.alignment) | Qt::AlignVCenter);
    edit->setFrame(bordered(row));
    // Until the form finds a label above it, whose caption then names it instead.
    nameByControlName(edit, row);
    place(edit, row, d);
    return std::make_unique<TextBox>(&d);
}

std::unique_ptr<Control> makeImage(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* image = new ImageWidget(parent, row.props.stretch, bordered(row));
    nameByControlName(image, row);
    place(image, row, d);
    return std::make_unique<Image>(&d);
}

std::unique_ptr<Control> makeListBox(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* list = new ListWidget(parent);
    place(list, row, d);
    auto control = std::make_unique<ListBox>(&d);
    list->clicked = clickOf(control.get(), row);
    return control;
}

std::unique_ptr<Control> makePictureBox(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* box = new CanvasWidget(parent, d.baseFont, bordered(row));
    box->setFocusPolicy(Qt::StrongFocus);
    nameByControlName(box, row);
    place(box, row, d);
    box->canvas().setClientSize(box->contentsRect().size()); // inside the border it now has
    return Internals::makePictureBox(&d, &box->canvas());
}

std::unique_ptr<Control> makeOptionButton(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* radio = new OptionWidget(captionOf(row), parent);
    radio->setFocusPolicy(Qt::StrongFocus);
    place(radio, row, d);
    auto control = std::make_unique<OptionButton>(&d);
    QObject::connect(radio, &QRadioButton::clicked, radio, clickOf(control.get(), row));
    return control;
}

std::unique_ptr<Control> makeFrame(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* frame = new QGroupBox(captionOf(row), parent);
    frame->setFocusPolicy(Qt::NoFocus);
    styleFrame(frame, d.baseFont, std::nullopt);
    place(frame, row, d);
    return std::make_unique<Control>(&d);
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

std::unique_ptr<Control> makeControl(const Row& row, QWidget* parent, ControlPrivate& d)
{
    switch (row.kind) {
    case Kind::CommandButton: return makeCommandButton(row, parent, d);
    case Kind::Label: return makeLabel(row, parent, d);
    case Kind::TextBox: return makeTextBox(row, parent, d);
    case Kind::Image: return makeImage(row, parent, d);
    case Kind::ListBox: return makeListBox(row, parent, d);
    case Kind::PictureBox: return makePictureBox(row, parent, d);
    case Kind::OptionButton: return makeOptionButton(row, parent, d);
    case Kind::Frame: return makeFrame(row, parent, d);
    case Kind::Form: break;
    }
    throw std::logic_error("a form is no control"); // the form refuses a second form row first
}

} // namespace fr
