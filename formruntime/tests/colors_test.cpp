/*
 * Tests how a form picks its text and ground colors when the desktop palette changes or asks for
 * high contrast. A data-driven test builds a form from one of the constant tables, measures a text
 * with shownText under the starting palette, switches the palette and measures the same text again
 * on the same live form. The first measurement is the design that the later ones are held against,
 * so it must come before the switch. The application palette and the high contrast request are
 * shared by the whole process: cleanup puts back the palette, and the high contrast test withdraws
 * its own request. Two further tests check the ground the others rest on, namely the light palette
 * and the contrast formula.
 */
#include <QApplication>
#include <QtTest>
#include <memory>

#include "drawing/colors.h"
#include "formruntime/form.h"
#include "formruntime/listbox.h"
#include "formruntime/picturebox.h"
#include "frtest.h"
#include "textcontrast.h"

namespace {

// Text colors are compared exactly with what is found in the pixels. A smaller or thinner font,
// whose strokes may hold little but blended edge pixels, could change what the measurements find.
const fr::Font kBold = {"Arial", 14.25, fr::Bold, 204};

// A window of desktop colors with a control of each kind whose table fixes one side only, and
// a window whose ground the table fixes.
const fr::Layout kDesktopWindow = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 9000, 6000, {}, {}, -1},
    {"PlainLabel", fr::Kind::Label, "Обычная", 150, 150, 2400, 450, kBold, {}, -1},
    {"SystemLabel", fr::Kind::Label, "Системная", 150, 750, 2400, 450, kBold, {.fore = 0x80000008, .back = 0x80000005}, -1},
    {"NavyButton", fr::Kind::CommandButton, "Синяя", 150, 1350, 2400, 600, kBold, {.fore = 0x00800000}, 0},
    {"YellowList", fr::Kind::ListBox, "", 150, 2100, 2400, 1200, kBold, {.back = 0x0080FFFF}, 1},
    {"OrangeText", fr::Kind::TextBox, "Оранжевый", 150, 3450, 2400, 600, kBold, {.back = 0x00C0E0FF}, 2},
    {"BlueOption", fr::Kind::OptionButton, "Синий", 150, 4200, 2400, 450, kBold, {.fore = 0x00FF0000}, 3},
    {"Frame1", fr::Kind::Frame, "Рамка", 3000, 150, 2700, 1800, kBold, {.back = 0x0080FFFF}, -1},
    {"InFrame", fr::Kind::Label, "Внутри", 150, 750, 2400, 450, kBold, {.backStyle = fr::BackStyle::Transparent, .in = "Frame1"}, -1},
    {"BluePicture", fr::Kind::PictureBox, "", 3000, 2100, 2700, 1800, kBold, {.fore = 0x00FF0000}, 4},
    {"SeeThrough", fr::Kind::Label, "Прозрачная", 6000, 150, 2400, 450, kBold, {.back = 0x00C0FFC0, .backStyle = fr::BackStyle::Transparent}, -1},
};
// Neither row gives a text color, so text printed on the form and the label's caption must both
// take theirs to suit the green ground.
const fr::Layout kGreenWindow = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 3000, kBold, {.back = 0x00C0FFC0}, -1},
    {"OnGreen", fr::Kind::Label, "На зелёном", 1500, 150, 2400, 450, kBold, {.backStyle = fr::BackStyle::Transparent}, -1},
};

// Designs that fall short of 7:1, and one that does not.
const fr::Layout kDesigns = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 3000, kBold, {}, -1},
    {"Roots", fr::Kind::Label, "2", 150, 150, 2400, 450, kBold, {.fore = 0x00C000C0, .back = 0x00FF8080}, -1},
    {"RedOnOrange", fr::Kind::OptionButton, "Сложение", 150, 750, 2400, 450, kBold, {.fore = 0x000000FF, .back = 0x00C0E0FF}, 0},
    {"BlueCaption", fr::Kind::Label, "Число 1", 150, 1350, 2400, 450, kBold, {.fore = 0x00FF0000}, -1},
    {"DarkRedText", fr::Kind::TextBox, "12", 150, 1950, 2400, 600, kBold, {.fore = 0x000000C0}, 1},
};

// Picked by position: the expected values below hold only while the second palette in the list is
// a dark one.
QPalette darkPalette() { return fr::test::desktopPalettes()[1].palette; }

// What a text of the window shows: a control's caption, or with no name what is printed on the
// form or, for a picture box, on it.
fr::test::TextOnGround shownText(fr::Form& form, const QString& name, fr::Kind kind)
{
    // Printed text is no caption, so it takes a separate path. An empty name means the form
    // itself, whatever the kind; a picture box is looked up by its name.
    if (name.isEmpty() || kind == fr::Kind::PictureBox) {
        // The cast gives both arms the common base type, so the reference binds to the form or
        // picture box itself.
        fr::Surface& surface = name.isEmpty() ? static_cast<fr::Surface&>(form) : form.pictureBox(name.toStdString());
        // Clears before printing because a test calls shownText several times on one form, and
        // earlier text would otherwise still be there. The lambda is also handed to printedOn,
        // which can then repeat the same drawing; it holds the surface by reference and must not
        // outlive this call.
        auto print = [&surface] {
            surface.Cls();
            surface.Print("Текст 12");
        };
        print();
        return fr::test::printedOn(form, surface, print);
    }
    return fr::test::captionOf(form, form.control(name.toStdString()));
}

} // namespace

// Lets a table pointer and a kind be test data columns, which store their values by metatype. Rows
// point to the tables, which is sound because those have static storage.
Q_DECLARE_METATYPE(const fr::Layout*)
Q_DECLARE_METATYPE(fr::Kind)

class ColorsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, while the palette is still the one the application started with.
    void initTestCase() { m_startPalette = QGuiApplication::palette(); }
    // Runs after each data row too, and also when a check has failed and returned early, so a dark
    // palette never leaks into the next row.
    void cleanup() { QApplication::setPalette(m_startPalette); }
    void lightPaletteIsQtsStandard();
    void contrastRatios_data();
    void contrastRatios();
    void oneFixedSideUnderADarkPalette_data();
    void oneFixedSideUnderADarkPalette();
    void drawingFollowsAPaletteChange();
    void highContrastGivesWay_data();
    void highContrastGivesWay();

private:
    QPalette m_startPalette;
};

// The palette a desktop without a theme gives is the light one, so there the rule changes nothing.
void ColorsTest::lightPaletteIsQtsStandard()
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            // Compares the 8-bit channels with alpha, so a difference in how the two colors are
            // stored does not count.
            QVERIFY2(fr::lightPalette().color(g, r).rgba() == m_startPalette.color(g, r).rgba(),
                     qPrintable(QString("group %1 role %2: %3, not %4").arg(group).arg(role).arg(fr::lightPalette().color(g, r).name(QColor::HexArgb), m_startPalette.color(g, r).name(QColor::HexArgb))));
        }
    }
}

void ColorsTest::contrastRatios_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same color") << QColor(0x80ff80) << QColor(0x80ff80) << 1.0;
    // The lighter color comes first here and second in the row above it, so the ratio must not
    // depend on the order of its arguments.
    QTest::newRow("either way round") << QColor(Qt::white) << QColor(0x767676) << 4.54;
    QTest::newRow("blue on light grey") << QColor(Qt::blue) << QColor(0xefefef) << 7.47;
    QTest::newRow("red on dark grey") << QColor(Qt::red) << QColor(0x323232) << 3.21;
}

void ColorsTest::contrastRatios()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // Rounds to two decimals to match the table: red on dark grey comes to about 3.206, which
    // becomes 321 / 100 = 3.21.
    QCOMPARE(std::round(fr::contrastRatio(a, b) * 100) / 100, ratio);
}

void ColorsTest::oneFixedSideUnderADarkPalette_data()
{
    QTest::addColumn<const fr::Layout*>("layout");
    QTest::addColumn<QString>("name");
    QTest::addColumn<fr::Kind>("kind");
    QTest::addColumn<QColor>("text");   // what the text must show under the dark palette; invalid: anything readable
    QTest::addColumn<QColor>("ground");
    const QPalette dark = darkPalette();
    const QPalette& light = fr::lightPalette();
    // A default-constructed QColor is invalid, which makes the test skip the exact comparison for
    // that side. The contrast is still checked.
    const QColor any;
    // QColor takes red first, while the tables keep red in the lowest byte: 0x0080FFFF there is
    // 0xffff80 here, and 0x00C0E0FF is 0xffe0c0.
    const QColor blue(Qt::blue), yellow(0xffff80), orange(0xffe0c0), green(0xc0ffc0);
    QTest::newRow("both sides from the desktop follow it") << &kDesktopWindow << "PlainLabel" << fr::Kind::Label
                                                          << dark.color(QPalette::WindowText) << dark.color(QPalette::Window);
    QTest::newRow("a transparent label's own ground is never shown") << &kDesktopWindow << "SeeThrough" << fr::Kind::Label
                                                                    << dark.color(QPalette::WindowText) << dark.color(QPalette::Window);
    QTest::newRow("system colors follow it") << &kDesktopWindow << "SystemLabel" << fr::Kind::Label
                                             << dark.color(QPalette::Text) << dark.color(QPalette::Base);
    QTest::newRow("a button's fixed text takes a light face") << &kDesktopWindow << "NavyButton" << fr::Kind::CommandButton
                                                              << QColor(0x000080) << any;
    QTest::newRow("a list's fixed ground takes dark rows") << &kDesktopWindow << "YellowList" << fr::Kind::ListBox
                                                          << light.color(QPalette::Text) << yellow;
    QTest::newRow("a text box's fixed ground takes dark text") << &kDesktopWindow << "OrangeText" << fr::Kind::TextBox
                                                              << light.color(QPalette::Text) << orange;
    QTest::newRow("an option button gets a ground of its own") << &kDesktopWindow << "BlueOption" << fr::Kind::OptionButton
                                                               << blue << light.color(QPalette::Window);
    QTest::newRow("a frame's fixed ground takes a dark title") << &kDesktopWindow << "Frame1" << fr::Kind::Frame
                                                              << light.color(QPalette::WindowText) << yellow;
    // The label has no colors of its own and is transparent, so the yellow comes from Frame1, and
    // its text must suit that ground rather than the dark window.
    QTest::newRow("a label stands on its frame's ground") << &kDesktopWindow << "InFrame" << fr::Kind::Label
                                                         << light.color(QPalette::WindowText) << yellow;
    QTest::newRow("fixed text printed on a picture box") << &kDesktopWindow << "BluePicture" << fr::Kind::PictureBox
                                                        << blue << light.color(QPalette::Button);
    QTest::newRow("text printed on a fixed window") << &kGreenWindow << "" << fr::Kind::Form
                                                   << light.color(QPalette::WindowText) << green;
    QTest::newRow("a label stands on the window's ground") << &kGreenWindow << "OnGreen" << fr::Kind::Label
                                                          << light.color(QPalette::WindowText) << green;
}

// Measured from the pixels: what each text shows once the desktop turns dark, and that it reads
// at least as well as its design, up to 4.5:1.
void ColorsTest::oneFixedSideUnderADarkPalette()
{
    QFETCH(const fr::Layout*, layout);
    QFETCH(QString, name);
    QFETCH(fr::Kind, kind);
    QFETCH(QColor, text);
    QFETCH(QColor, ground);
    fr::Form form(*layout);
    // The table gives the list no rows, so without an item there would be no text to measure.
    if (kind == fr::Kind::ListBox)
        form.listBox(name.toStdString()).AddItem("Строка");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(fr::test::windowOf(form)));
    const fr::test::TextOnGround design = shownText(form, name, kind);
    // Guards against a measurement that found no text, whose contrast would mean nothing.
    QVERIFY(design.pixels > 0);
    QApplication::setPalette(darkPalette());
    const fr::test::TextOnGround now = shownText(form, name, kind);
    qInfo("%s on %s, %.2f:1 (design %.2f:1)", qPrintable(now.text.name()), qPrintable(now.ground.name()), now.contrast(), design.contrast());
    // A design at 3.2:1 need only keep 3.2:1, while one at 12:1 may drop as far as 4.5:1.
    QVERIFY(now.contrast() >= std::min(4.5, design.contrast()));
    if (text.isValid())
        QCOMPARE(now.text, text);
    if (ground.isValid())
        QCOMPARE(now.ground, ground);
}

// What was drawn in the default colors takes the new ones; what the program drew in colors of
// its own keeps them, and so does the color it chose for what comes.
void ColorsTest::drawingFollowsAPaletteChange()
{
    fr::Form form(kDesktopWindow);
    // Ten units each way make the sampling points below simple tenths of the picture.
    form.Scale(0, 0, 10, 10);
    form.Line(0, 1, 10, 1);       // the default text color
    form.PSet(5, 5, 0x000000FF);  // red
    // Set after the first line is drawn: that line must still count as drawn in the default color
    // and follow the palette, not turn green.
    form.setForeColor(0x00008000); // green from now on
    form.Line(0, 8, 10, 8);
    const QImage before = fr::test::imageOf(form);
    // In a picture 400 pixels high, the line at y = 1 is sought in row 40, the green one at y = 8
    // in row 320, and bare ground at y = 3 in row 120. Both lines span the full width, so column 2
    // meets them; the red point at (5, 5) is in the middle.
    const QPoint ground(2, 3 * before.height() / 10), line(2, before.height() / 10), red(before.width() / 2, before.height() / 2),
        green(2, 8 * before.height() / 10);
    QCOMPARE(before.pixelColor(line), fr::lightPalette().color(QPalette::WindowText));
    QCOMPARE(before.pixelColor(ground), fr::lightPalette().color(QPalette::Window));
    const QPalette dark = darkPalette();
    QApplication::setPalette(dark);
    // Handles whatever events the palette change has queued before the second picture is taken.
    QCoreApplication::processEvents();
    const QImage after = fr::test::imageOf(form);
    QCOMPARE(after.pixelColor(ground), dark.color(QPalette::Window));
    QCOMPARE(after.pixelColor(line), dark.color(QPalette::WindowText));
    QCOMPARE(after.pixelColor(red), QColor(Qt::red));
    QCOMPARE(after.pixelColor(green), QColor(0, 128, 0));
    QCOMPARE(form.foreColor(), fr::Color(0x00008000));
}

void ColorsTest::highContrastGivesWay_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("name");
    QTest::addColumn<fr::Kind>("kind");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("ground");
    const QPalette& light = fr::lightPalette();
    const QPalette dark = fr::test::desktopPalettes()[2].palette; // high contrast dark
    const QColor black(Qt::black), white(Qt::white), orange(0xffe0c0), blue(Qt::blue);
    // Qt 6.4's GTK theme gives its light palette under HighContrast: only the design gives way.
    QTest::newRow("magenta on blue, 1.6:1: both sides the desktop's") << light << "Roots" << fr::Kind::Label << black << light.color(QPalette::Window);
    // Black on the orange reaches about 16.7:1, so the design's ground can stay.
    QTest::newRow("red on orange, 3.2:1: the text the desktop's") << light << "RedOnOrange" << fr::Kind::OptionButton << black << orange;
    QTest::newRow("blue on the desktop's grey, 7.5:1, stays") << light << "BlueCaption" << fr::Kind::Label << blue << light.color(QPalette::Window);
    // With the row above, this brackets the limit of 7:1: 7.5 keeps its color and 6.5 loses it.
    QTest::newRow("dark red on white, 6.5:1: the text the desktop's") << light << "DarkRedText" << fr::Kind::TextBox << black << white;
    QTest::newRow("dark: magenta on blue") << dark << "Roots" << fr::Kind::Label << white << black;
    // The desktop's text is white here and reaches only about 1.3:1 on the orange, so the ground
    // that stayed under the light palette now goes too.
    QTest::newRow("dark: red on orange") << dark << "RedOnOrange" << fr::Kind::OptionButton << white << black;
    QTest::newRow("dark: blue on black, 2.4:1") << dark << "BlueCaption" << fr::Kind::Label << white << black;
}

// Where the desktop asks for high contrast, each design that falls short of 7:1 gives way to the
// desktop's colors, and once it no longer asks, the design comes back.
void ColorsTest::highContrastGivesWay()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, name);
    QFETCH(fr::Kind, kind);
    QFETCH(QColor, text);
    QFETCH(QColor, ground);
    fr::Form form(kDesigns);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(fr::test::windowOf(form)));
    const fr::test::TextOnGround design = shownText(form, name, kind);
    QApplication::setPalette(palette);
    fr::test::askHighContrast(true);
    // A failed check returns from the function at once, and the guard then still withdraws the
    // request. When all checks pass it merely repeats the call made further down.
    const auto noLongerAsked = qScopeGuard([] { fr::test::askHighContrast(false); });
    const fr::test::TextOnGround now = shownText(form, name, kind);
    qInfo("%s on %s, %.2f:1 (design %.2f:1)", qPrintable(now.text.name()), qPrintable(now.ground.name()), now.contrast(), design.contrast());
    QVERIFY(now.contrast() >= 7);
    QCOMPARE(now.text, text);
    QCOMPARE(now.ground, ground);
    fr::test::askHighContrast(false);
    // The design was measured under the starting palette, which lightPaletteIsQtsStandard holds
    // equal to this one, so the colors can be compared exactly.
    QApplication::setPalette(fr::lightPalette());
    const fr::test::TextOnGround back = shownText(form, name, kind);
    QCOMPARE(back.text, design.text);
    QCOMPARE(back.ground, design.ground);
}

FR_TEST_MAIN(ColorsTest)
#include "colors_test.moc"
