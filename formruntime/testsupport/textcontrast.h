#pragma once
// How readable a text is, measured from a window's pixels, and the desktop palettes tests set.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "formruntime/control.h"
#include "formruntime/form.h"
#include "formruntime/surface.h"

namespace fr::test {

// The color counted most, the lowest of those counted as often.
QRgb mostCommon(const QHash<QRgb, int>& counts);

// A text and the ground behind it, as the window shows them: the pixels the text changes are its
// own, and the ground is the color most of them show without the text.
struct TextOnGround {
    QColor text;
    QColor ground;
    int pixels = 0;          // how many pixels the text changes; none: it cannot be seen
    double contrast() const; // 1 for a text that cannot be seen
};

// The window's pixels within area, drawn once as it is and once with the text left out by
// leaveOut; restore puts the text back.
TextOnGround measureText(QWidget* window, const QRect& area, const std::function<void()>& leaveOut, const std::function<void()>& restore);
// The caption, text or rows of a control as the form's window shows them.
TextOnGround captionOf(const Form& form, const Control& control);
// The text printed on a surface of the form, measured against the surface cleared; reprint prints
// it again.
TextOnGround printedOn(const Form& form, Surface& surface, const std::function<void()>& reprint);

struct NamedPalette {
    const char* name;
    QPalette palette;
    bool inactive = false;     // to be seen in a window that is not active
    bool highContrast = false; // the desktop asks for high contrast beside it
};
// Qt's standard light palette, a dark one as Qt's GTK theme gives for Adwaita's dark variant, a
// dark and a light high-contrast one, and two whose text dims in a window that is not active;
// then with high contrast asked: the light palette (as Qt 6.4's GTK theme gives under GTK's
// HighContrast), GTK's HighContrast as Qt 6.8's gives it, in an active window and in one that is
// not, and the dark high-contrast one.
std::vector<NamedPalette> desktopPalettes();

// The desktop asks for high contrast, or no longer does (as GTK_THEME=HighContrast says it), and
// tells the windows that its theme changed.
void askHighContrast(bool asked);

} // namespace fr::test
