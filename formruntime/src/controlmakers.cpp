#include "controlmakers.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <stdexcept>
#include <string>

#include "canvaswidget.h"
#include "colors.h"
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

void applyColors(QWidget* w, const Props& props)
{
    QPalette pal = w->palette();
    if (props.fore) {
        const QColor c = toQColor(*props.fore, &pal);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(role, c);
    }
    if (props.back) {
        const QColor c = toQColor(*props.back, &pal);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
            pal.setColor(role, c);
    }
    w->setPalette(pal);
}

// What every kind has: the row's name, font, colours, place and visibility.
void place(QWidget* w, const Row& row, ControlPrivate& d)
{
    d.widget = w;
    w->setObjectName(QString::fromUtf8(row.name));
    w->setFont(d.baseFont);
    applyColors(w, row.props);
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
    label->setAutoFillBackground(row.props.backStyle == BackStyle::Opaque);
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
    auto* box = new CanvasWidget(parent, colourOr(row.props.back, QPalette::Button),
                                 colourOr(row.props.fore, QPalette::WindowText), d.baseFont, bordered(row));
    box->setFocusPolicy(Qt::StrongFocus);
    nameByControlName(box, row);
    place(box, row, d);
    box->canvas().setClientSize(box->contentsRect().size()); // inside the border it now has
    return Internals::makePictureBox(&d, &box->canvas());
}

std::unique_ptr<Control> makeOptionButton(const Row& row, QWidget* parent, ControlPrivate& d)
{
    auto* radio = new OptionWidget(captionOf(row), parent);
    radio->setAutoFillBackground(row.props.back.has_value());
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
    // The title breaks the frame's top line instead of standing above it, so the controls
    // inside keep the distance from the line that their table gives them.
    frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                        " QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 1px; }")
                             .arg(QFontMetrics(d.baseFont).height() / 2));
    place(frame, row, d);
    return std::make_unique<Control>(&d);
}

} // namespace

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
