#include "controls/coloring.h"

#include <QGroupBox>

#include "controls/controlmakers.h"
#include "drawing/desktopcontrast.h"

namespace fr {
namespace {

// The palette roles a kind draws its text and its ground in.
QPalette::ColorRole textRole(Kind kind)
{
    switch (kind) {
    case Kind::TextBox:
    case Kind::ListBox: return QPalette::Text;
    case Kind::CommandButton: return QPalette::ButtonText;
    default: return QPalette::WindowText;
    }
}

QPalette::ColorRole groundRole(Kind kind)
{
    switch (kind) {
    case Kind::TextBox:
    case Kind::ListBox: return QPalette::Base;
    case Kind::CommandButton:
    case Kind::PictureBox:
    case Kind::OptionButton: return QPalette::Button;
    default: return QPalette::Window;
    }
}

// Without a color of its own these show what they stand on; the others take their kind's.
bool standsOnContainer(Kind kind)
{
    return kind == Kind::Label || kind == Kind::OptionButton || kind == Kind::Frame || kind == Kind::Image;
}

// A color the table gives goes to every role of its side, as the table sets it for whatever the
// widget draws; a color worked out for a side the table leaves open goes to the kind's role alone.
void setSide(
    QPalette& pal, const Shade& shade, bool fromTable, QPalette::ColorRole kindRole, std::initializer_list<QPalette::ColorRole> allRoles)
{
    if (!fromTable) {
        shade.setOn(pal, kindRole);
        return;
    }
    for (QPalette::ColorRole role : allRoles)
        shade.setOn(pal, role);
}

} // namespace

Shade colorWindow(CanvasWidget& window, const Props& props)
{
    const TextColors shown = readable(Shade::ofTable(props.fore, QPalette::WindowText), Shade::ofTable(props.back, QPalette::Window));
    // The retained drawing is one color in every state of the window, and so is what it lies on.
    QPalette pal;
    pal.setColor(QPalette::Window, shown.ground.now());
    window.setPalette(pal);
    window.canvas().setDefaultColors(shown.ground.now(), shown.text.now());
    return shown.ground;
}

Shade colorControl(ControlPrivate& d, const Shade& containerGround)
{
    const Props& props = d.props;
    const Shade text = Shade::ofTable(props.fore, textRole(d.kind));
    // A transparent label shows what it stands on, whatever color the table gives it.
    const bool showsBack = props.back && !(d.kind == Kind::Label && props.backStyle == BackStyle::Transparent);
    const bool ownGround = showsBack || !standsOnContainer(d.kind);
    const Shade ground = ownGround ? Shade::ofTable(props.back, groundRole(d.kind)) : containerGround;
    const TextColors shown = readable(text, ground);
    const bool groundChanged = !(shown.ground == ground);

    QPalette pal; // what is not set here comes from the container, as Qt resolves it
    setSide(pal, shown.text, props.fore.has_value(), textRole(d.kind), {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
    // What stands on its container shows the container's ground as it is, unless it needs one of its own.
    if (ownGround || groundChanged)
        setSide(pal, shown.ground, showsBack, groundRole(d.kind), {QPalette::Window, QPalette::Base, QPalette::Button});
    switch (d.kind) {
    case Kind::Label:
        // A transparent label gets a ground of its own only where what it stands on would not do.
        d.widget->setAutoFillBackground(props.backStyle == BackStyle::Opaque || groundChanged);
        break;
    case Kind::OptionButton: d.widget->setAutoFillBackground(props.back.has_value() || groundChanged); break;
    case Kind::Frame:
        d.widget->setAutoFillBackground(props.back.has_value());
        styleFrame(static_cast<QGroupBox*>(d.widget.data()), d.baseFont, groundChanged ? std::optional(shown.ground.now()) : std::nullopt);
        break;
    case Kind::PictureBox: {
        auto* box = static_cast<CanvasWidget*>(d.widget.data());
        pal.setColor(QPalette::Window, shown.ground.now()); // as the window's, one color in every state
        box->canvas().setDefaultColors(shown.ground.now(), shown.text.now());
        break;
    }
    case Kind::TextBox:
    case Kind::ListBox:
        // A chosen row or text is text too: under high contrast it reads at 7:1 as well, in the
        // desktop's colors for it where they do, else in the control's own the other way round.
        if (highContrastAsked()) {
            TextColors chosen{Shade::desktop(QPalette::HighlightedText), Shade::desktop(QPalette::Highlight)};
            if (contrastRatio(chosen.text.now(), chosen.ground.now()) < kEnhancedContrast)
                chosen = {shown.ground, shown.text};
            chosen.text.setOn(pal, QPalette::HighlightedText);
            chosen.ground.setOn(pal, QPalette::Highlight);
        }
        break;
    default: break;
    }
    d.widget->setPalette(pal);
    return ground;
}

} // namespace fr
