#include "textcontrast.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QWidget>
#include <algorithm>

#include "drawing/colors.h"
#include "frtest.h"

namespace fr::test {
namespace {

QImage grabbed(QWidget* window, const QRect& area)
{
    QCoreApplication::processEvents();
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

QRgb mostCommon(const QHash<QRgb, int>& counts)
{
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

double TextOnGround::contrast() const { return pixels ? contrastRatio(text, ground) : 1; }

TextOnGround measureText(QWidget* window, const QRect& area, const std::function<void()>& leaveOut, const std::function<void()>& restore)
{
    const QImage with = grabbed(window, area);
    leaveOut();
    const QImage without = grabbed(window, area);
    restore();
    QHash<QRgb, int> grounds;
    std::vector<QRgb> inked;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            inked.push_back(with.pixel(x, y));
            ++grounds[without.pixel(x, y)];
        }
    }
    if (inked.empty())
        return {};
    // Antialiased edges blend the text into its ground; a small text may have few pixels of
    // its own color. Its color is taken as the one its tenth of pixels farthest from the ground
    // reach.
    const QColor ground(mostCommon(grounds));
    auto fartherFromGround = [&ground](QRgb a, QRgb b) { return contrastRatio(QColor(a), ground) > contrastRatio(QColor(b), ground); };
    const auto tenth = inked.begin() + std::ptrdiff_t(inked.size() / 10);
    std::nth_element(inked.begin(), tenth, inked.end(), fartherFromGround);
    return {QColor(*tenth), ground, int(inked.size())};
}

TextOnGround captionOf(const Form& form, const Control& control)
{
    QWidget* window = windowOf(form);
    QWidget* w = widgetOf(control);
    QCoreApplication::processEvents(); // a change of the desktop's palette reaches the window as an event
    const QPalette saved = w->palette();
    // Text drawn in a transparent color leaves every pixel as it was, and nothing else moves.
    auto leaveOut = [w, saved] {
        QPalette clear = saved;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            clear.setColor(role, Qt::transparent);
        w->setPalette(clear);
    };
    return measureText(window, QRect(w->mapTo(window, QPoint(0, 0)), w->size()), leaveOut, [w, saved] { w->setPalette(saved); });
}

TextOnGround printedOn(const Form& form, Surface& surface, const std::function<void()>& reprint)
{
    QWidget* window = windowOf(form);
    // The whole window: nothing but the printed text changes in it.
    const auto clear = [&] { surface.Cls(); };
    return measureText(window, window->rect(), clear, reprint);
}

std::vector<NamedPalette> desktopPalettes()
{
    auto made = [](QColor text, QColor ground, QColor base, QColor light, QColor dark, QColor mid, QColor highlight, QColor highlighted) {
        QPalette p(text, ground, light, dark, mid, text, light, base, ground);
        p.setColor(QPalette::Highlight, highlight);
        p.setColor(QPalette::HighlightedText, highlighted);
        return p;
    };
    // Qt 6.8's GTK theme, as it gives Adwaita's dark variant and HighContrast: a window that is
    // not active shows a label's text dimmed, as GTK does.
    auto dimmed = [](QPalette p, QColor inactiveText) {
        p.setColor(QPalette::Inactive, QPalette::WindowText, inactiveText);
        return p;
    };
    const QPalette highContrastDark = made(Qt::white, Qt::black, Qt::black, Qt::white, 0x808080, 0xc0c0c0, 0xffff00, Qt::black);
    const QPalette gtkHighContrast = made(Qt::black, 0xfefefd, 0xfefefd, Qt::white, 0xdfdfde, Qt::white, 0x1b6acb, Qt::white);
    return {
        {"light", lightPalette()},
        {"dark", made(0xf0f0f0, 0x323232, 0x242424, 0x4b4b4b, 0x212121, 0x262626, 0x308cc6, 0xf0f0f0)},
        {"high contrast dark", highContrastDark},
        {"high contrast light", made(Qt::black, Qt::white, Qt::white, Qt::white, 0x808080, 0x404040, 0x000080, Qt::white)},
        {"dark, window not active",
            dimmed(made(Qt::white, 0x323232, 0x323232, 0x3e3e3e, 0x2c2c2c, 0x383838, 0x15539e, Qt::white), 0x919190), true},
        {"GTK high contrast, window not active", dimmed(gtkHighContrast, 0x929595), true},
        {"light, high contrast asked", lightPalette(), false, true},
        {"GTK high contrast, asked", gtkHighContrast, false, true},
        {"GTK high contrast, asked, window not active", dimmed(gtkHighContrast, 0x929595), true, true},
        {"high contrast dark, asked", highContrastDark, false, true},
    };
}

void askHighContrast(bool asked)
{
    if (asked)
        qputenv("GTK_THEME", "HighContrast");
    else
        qunsetenv("GTK_THEME");
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent changed(QEvent::ThemeChange);
        QCoreApplication::sendEvent(w, &changed);
    }
    QCoreApplication::processEvents();
}

} // namespace fr::test
