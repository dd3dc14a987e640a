// captioncheck LIGHT.png THEMED.png [--dark]: compares two screenshots of one program's window,
// taken in Qt's light palette and under a desktop theme. Where each caption's text lies comes
// from the program's own window, built here on the offscreen platform from the same table; the
// text is told from its ground by the pixels alone. Prints a line per caption and fails when one
// reads worse under the theme than min(4.5:1, its light contrast), or, with --dark, when the
// window's ground is not dark; where the form's row fixes the window's ground, when it is not
// that color under either theme.

#include <QApplication>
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

} // namespace

int main(int argc, char** argv)
{
    fr::test::useOffscreenPlatform();
    QApplication app(argc, argv);
    fr::test::startRuntime();
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: captioncheck LIGHT.png THEMED.png [--dark]\n");
        return 2;
    }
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
        const double wanted = *design < 1.5 ? 1.0 : std::min(4.5, *design); // below 1.5:1 the design asks for nothing
        const bool ok = now && *now >= wanted;
        std::printf("%-5s %-10s %6.2f:1 under the theme, %6.2f:1 light, at least %.2f:1\n", ok ? "ok" : "FAIL", row.name,
                    now.value_or(1.0), *design, wanted);
        failures += ok ? 0 : 1;
    }
    return failures ? 1 : 0;
}
