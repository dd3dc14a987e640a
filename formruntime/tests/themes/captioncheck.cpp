// captioncheck LIGHT.png THEMED.png [--dark] [--at-least N]: compares two screenshots of one
// program's window, taken in Qt's light palette and under a desktop theme. Where each caption's
// text lies comes from the program's own window, built here on the offscreen platform from the
// same table; the text is told from its ground by the pixels alone. Prints a line per caption and
// fails when one reads worse under the theme than min(4.5:1, its light contrast), or N:1 with
// --at-least (7 under high contrast), or, with --dark, when the window's ground is not dark;
// where the form's row fixes the window's ground, when it is not that color under either theme.
//
// captioncheck --focus REFERENCE.png SHOT.png...: the window with no focus shown (not active),
// and with the focus on one control after another. In each shot, the control whose edge changed
// most from the reference has the focus; its indicator must be 2 pixels thick all round and 3:1
// against what lies inside and around it, and every control that takes the focus must be met.

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "drawing/colors.h"
#include "form1.h"
#include "form1_layout.h"
#include "frtest.h"

namespace {

// Pixels closer to the ground than this are its shading (a button's gradient), not text.
constexpr double kInk = 1.25;

QRgb mostCommon(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end()).key();
}

// The contrast of the text within area against the area's ground; nullopt where no text shows.
std::optional<double> textContrast(const QImage& image, const QRect& area)
{
    const QColor ground(mostCommon(image, area));
    std::vector<double> ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = fr::contrastRatio(QColor(image.pixel(x, y)), ground);
            if (c >= kInk)
                ink.push_back(c);
        }
    }
    if (ink.size() < 10)
        return std::nullopt;
    // As the in-process measure does: what the tenth of the text's pixels farthest from the ground reach.
    const auto tenth = ink.begin() + std::ptrdiff_t(ink.size() / 10);
    std::nth_element(ink.begin(), tenth, ink.end(), std::greater<>());
    return *tenth;
}

// Where a control draws its text, in the window's pixels; an empty rectangle for none.
QRect textArea(QWidget* w)
{
    QRect area;
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        area = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        area = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).adjusted(2, 2, -2, -2);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        area = list->viewport()->geometry().adjusted(3, 3, -3, -3); // inside the focus ring
    } else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) {
        area = w->contentsRect().adjusted(2, 2, -2, -2); // inside any border
    }
    return area.isEmpty() ? QRect() : QRect(w->mapTo(w->window(), area.topLeft()), area.size());
}

// The share of the control's two outermost rows and columns that differ between the images.
double edgeChanged(const QImage& a, const QImage& b, const QRect& area)
{
    int changed = 0, all = 0;
    for (int n = 0; n < 2; ++n) {
        const QRect r = area.adjusted(n, n, -n, -n);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (y != r.top() && y != r.bottom() && x != r.left() && x != r.right())
                    continue;
                if (!a.rect().contains(x, y))
                    continue;
                ++all;
                changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            }
        }
    }
    return all ? double(changed) / all : 0;
}

int checkFocus(const Form1& form, const QStringList& files)
{
    QWidget* window = fr::test::windowOf(form);
    const QImage reference = QImage(files.front()).convertToFormat(QImage::Format_RGB32);
    std::vector<std::pair<const fr::Row*, QRect>> focusable;
    for (const fr::Row& row : Form1Layout) {
        if (row.kind == fr::Kind::Form || !row.props.visible)
            continue;
        QWidget* w = fr::test::widgetOf(form.control(row.name));
        if (w->focusPolicy() != Qt::NoFocus)
            focusable.emplace_back(&row, QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    int failures = 0;
    QStringList met;
    for (const QString& file : files.mid(1)) {
        const QImage shot = QImage(file).convertToFormat(QImage::Format_RGB32);
        if (shot.size() != reference.size()) {
            std::printf("FAIL: %s is %dx%d, the reference %dx%d\n", qPrintable(file), shot.width(), shot.height(), reference.width(),
                reference.height());
            ++failures;
            continue;
        }
        const std::pair<const fr::Row*, QRect>* focused = nullptr;
        double most = 0.5; // at least half its edge changed
        for (const auto& control : focusable) {
            const double changed = edgeChanged(shot, reference, control.second);
            if (changed > most) {
                most = changed;
                focused = &control;
            }
        }
        if (!focused) {
            std::printf("FAIL: %s shows no control's edge changed\n", qPrintable(QFileInfo(file).fileName()));
            ++failures;
            continue;
        }
        const fr::test::FocusRing ring = fr::test::measureFocusRing(shot, reference, focused->second);
        std::printf("%-5s %-10s %s\n", ring.seen() ? "ok" : "FAIL", focused->first->name, qPrintable(ring.describe()));
        failures += ring.seen() ? 0 : 1;
        met << focused->first->name;
    }
    for (const auto& control : focusable) {
        if (!met.contains(control.first->name)) {
            std::printf("FAIL: %s takes the focus, and no shot shows it\n", control.first->name);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    fr::test::useOffscreenPlatform();
    QApplication app(argc, argv);
    fr::test::startRuntime();
    const QStringList args = QApplication::arguments();
    if (args.size() >= 4 && args[1] == "--focus") {
        Form1 form;
        form.show();
        return checkFocus(form, args.mid(2));
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: captioncheck LIGHT.png THEMED.png [--dark] [--at-least N]; captioncheck --focus REFERENCE.png SHOT.png...\n");
        return 2;
    }
    const qsizetype atLeastAt = args.indexOf("--at-least");
    const double atLeast = atLeastAt > 0 && atLeastAt + 1 < args.size() ? args[atLeastAt + 1].toDouble() : 0;
    const QImage light = QImage(args[1]).convertToFormat(QImage::Format_RGB32);
    const QImage themed = QImage(args[2]).convertToFormat(QImage::Format_RGB32);
    Form1 form;
    form.show();
    QWidget* window = fr::test::windowOf(form);
    if (light.size() != window->size() || themed.size() != window->size()) {
        std::printf("FAIL: the screenshots are %dx%d and %dx%d, the window %dx%d\n", light.width(), light.height(),
                    themed.width(), themed.height(), window->width(), window->height());
        return 1;
    }
    int failures = 0;
    const QColor ground(mostCommon(themed, themed.rect()));
    const double groundLuminance = (fr::contrastRatio(ground, Qt::black) - 1) * 0.05;
    std::printf("window ground %s\n", qPrintable(ground.name()));
    const fr::Shade tableGround = fr::Shade::ofTable(std::begin(Form1Layout)->props.back, QPalette::Window);
    if (!tableGround.followsDesktop()) {
        // The table's own ground, which the desktop's theme leaves as it is.
        if (ground != tableGround.now()) {
            std::printf("FAIL: the window's ground %s is not the table's %s\n", qPrintable(ground.name()),
                        qPrintable(tableGround.now().name()));
            ++failures;
        }
    } else if (args.contains("--dark") && groundLuminance > 0.1) {
        std::printf("FAIL: the window's ground %s is not dark\n", qPrintable(ground.name()));
        ++failures;
    }
    for (const fr::Row& row : Form1Layout) {
        if (row.kind == fr::Kind::Form || !row.props.visible)
            continue;
        const QRect area = textArea(fr::test::widgetOf(form.control(row.name)));
        if (area.isEmpty())
            continue;
        const std::optional<double> design = textContrast(light, area);
        if (!design)
            continue; // nothing written there yet
        const std::optional<double> now = textContrast(themed, area);
        // Below 1.5:1 the design asks for nothing.
        const double wanted = *design < 1.5 ? 1.0 : atLeast > 0 ? atLeast : std::min(4.5, *design);
        const bool ok = now && *now >= wanted;
        std::printf("%-5s %-10s %6.2f:1 under the theme, %6.2f:1 light, at least %.2f:1\n", ok ? "ok" : "FAIL", row.name,
                    now.value_or(1.0), *design, wanted);
        failures += ok ? 0 : 1;
    }
    return failures ? 1 : 0;
}
