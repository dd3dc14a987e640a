/*
 * Builds forms from layout tables and checks them from two sides: through the runtime's own calls,
 * such as click() and setCaption(), and through the Qt widgets that fr::test::widgetOf and
 * windowOf hand over. Positions and sizes in a table are in twips, 15 to a pixel, while the
 * expected values are in pixels. A slot ending in _data fills a table of rows, and the slot of the
 * same name without the ending runs once per row, fetching its columns by name. Keyboard tests
 * show the form and wait for its window to become active before they send keys, because
 * QApplication::focusWidget() has no answer until then.
 */
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <cstring>

#include "formruntime/form.h"
#include "formruntime/formof.h"
#include "formruntime/picture.h"
#include "frtest.h"

namespace {

// A small window of every kind the programs use, out of tab order on purpose.
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 4500, {}, {}, -1},
    {"Label1", fr::Kind::Label, "Метка", 150, 150, 1500, 450, {"MS Sans Serif", 13.5, fr::Bold, 204}, {.alignment = fr::Alignment::Center}, 0},
    {"Text1", fr::Kind::TextBox, "0", 150, 600, 1500, 450, {"Courier New", 20.25, fr::Bold, 204}, {}, 2},
    {"Command1", fr::Kind::CommandButton, "Первая кнопка", 150, 1200, 1500, 600, {"CyrillicGaramond", 12, fr::BoldItalic, 0}, {}, 1},
    {"Command2", fr::Kind::CommandButton, "Вторая", 1800, 1200, 1500, 600, {}, {}, 3},
    {"Image1(0)", fr::Kind::Image, "", 3600, 150, 900, 900, {}, {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Image1(1)", fr::Kind::Image, "", 4650, 150, 900, 900, {}, {.visible = false}, -1},
    {"Frame1", fr::Kind::Frame, "Группа", 150, 2100, 3000, 1800, {}, {.fore = 0x00FF0000}, 4},
    {"Option1", fr::Kind::OptionButton, "Один", 150, 450, 2400, 450, {}, {.fore = 0x000000FF, .back = 0x00C0E0FF, .in = "Frame1"}, 5},
    {"Option2", fr::Kind::OptionButton, "Два", 150, 1050, 2400, 450, {}, {.in = "Frame1"}, 6},
    {"Picture1", fr::Kind::PictureBox, "", 3600, 2100, 2250, 1800, {}, {}, 7},
};

// A table known when compiled, as a program's is, its array's elements out of order.
constexpr fr::Row kCompiledLayout[] = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 4500, {}, {}, -1},
    {"Label1", fr::Kind::Label, "Метка", 150, 150, 1500, 450, {}, {}, 0},
    {"Image1(1)", fr::Kind::Image, "", 3600, 150, 900, 900, {}, {}, -1},
    {"Image1(0)", fr::Kind::Image, "", 4650, 150, 900, 900, {}, {}, -1},
    {"Frame1", fr::Kind::Frame, "Группа", 150, 2100, 3000, 1800, {}, {}, 1},
    {"Option1", fr::Kind::OptionButton, "Один", 150, 450, 2400, 450, {}, {.in = "Frame1"}, 2},
};

using Lookup = std::function<void(const fr::Form&)>;

// A group of three option buttons in a frame, between two buttons in the tab order.
const fr::Layout kOptions = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 6000, 4500, {}, {}, -1},
    {"Command1", fr::Kind::CommandButton, "До", 150, 150, 1500, 450, {}, {}, 0},
    {"Frame1", fr::Kind::Frame, "Группа", 150, 750, 3000, 2400, {}, {}, 1},
    {"Option1", fr::Kind::OptionButton, "Один", 150, 450, 2400, 450, {}, {.in = "Frame1"}, 2},
    {"Option2", fr::Kind::OptionButton, "Два", 150, 1050, 2400, 450, {}, {.in = "Frame1"}, 3},
    {"Option3", fr::Kind::OptionButton, "Три", 150, 1650, 2400, 450, {}, {.in = "Frame1"}, 4},
    {"Command2", fr::Kind::CommandButton, "После", 150, 3300, 1500, 450, {}, {}, 5},
};

} // namespace

// Test tables hold their cells as Qt metatypes, so addColumn and QFETCH need these two types
// declared. The macro specialises a Qt template, which is why it stands outside the unnamed
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(fr::Layout)
Q_DECLARE_METATYPE(Lookup)

class FormTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by name before each test function and again before each data row, so
    // no test may count on runtime state left behind by an earlier one.
    void init() { fr::test::resetRuntime(); }
    void geometryInPixels_data();
    void geometryInPixels();
    void windowCaptionAndClientSize();
    void fontsAreSubstituted();
    void colors();
    void tabOrderAndInitialFocus();
    void enterClicksAFocusedButtonOnly();
    void optionGroupStartsEmpty();
    void controlArrays();
    void wrongNamesAreReported();
    void badRowsAreNamed_data();
    void badRowsAreNamed();
    void wrongLookupsAreNamed_data();
    void wrongLookupsAreNamed();
    void namesCheckedWhenCompiledReachTheirControls();
    void handlerErrorsDoNotEscape();
    void eventsNeverNest();
    void accessibleRolesAndNames();
    void writtenCaptionsReachTheAccessibilityTree_data();
    void writtenCaptionsReachTheAccessibilityTree();
    void textBoxIsNamedByTheLabelAboveIt_data();
    void textBoxIsNamedByTheLabelAboveIt();
    void listIsNamedByTheLabelAboveIt();
    void focusShowsFromTheStart_data();
    void focusShowsFromTheStart();
    void picturesLieUnderTheOtherControls();
    void arrowKeysChooseAmongOptionButtons();
    void tabEntersAnOptionGroupAtItsChosenOrFirst_data();
    void tabEntersAnOptionGroupAtItsChosenOrFirst();
    void windowNeverLargerThanTheScreen();
};

// Each expected value is the table's number divided by 15: Label1's 150, 150, 1500, 450 become 10,
// 10, 100, 30.
void FormTest::geometryInPixels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("label") << "Label1" << QRect(10, 10, 100, 30);
    // The 20.25 point font makes letters of 27 pixels in a box of 30, so this row also pins that
    // the table's height is kept and not grown to suit the font.
    QTest::newRow("text box") << "Text1" << QRect(10, 40, 100, 30);
    // This element has a single border, and the 60 by 60 pixels include it: a border adds nothing
    // to the size from the table.
    QTest::newRow("image element") << "Image1(0)" << QRect(240, 10, 60, 60);
    // Measured from the frame's corner, not the form's: 150, 1050 gives 10, 70, although the frame
    // itself starts 140 pixels down the form.
    QTest::newRow("option in its frame") << "Option2" << QRect(10, 70, 160, 30);
    QTest::newRow("picture box") << "Picture1" << QRect(240, 140, 150, 120);
}

void FormTest::geometryInPixels()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // The form is never shown here, so the geometry must be in place once the constructor has
    // returned.
    fr::Form form(kLayout);
    QCOMPARE(fr::test::widgetOf(form.control(name.toStdString()))->geometry(), geometry);
}

// The form row's 6000 by 4500 twips are the client area, 400 by 300 pixels. QWidget::size() leaves
// out the title bar and borders, so the window on the screen is larger than that.
void FormTest::windowCaptionAndClientSize()
{
    fr::Form form(kLayout);
    QWidget* window = fr::test::windowOf(form);
    QCOMPARE(window->windowTitle(), QString("Form1"));
    QCOMPARE(window->size(), QSize(400, 300));
}

// The families named in the table are replaced by others: MS Sans Serif by Liberation Sans,
// Courier New by Liberation Mono and CyrillicGaramond by EB Garamond. Command2 has no font in its
// row and is checked in the loop, so the default font must meet the same demands.
void FormTest::fontsAreSubstituted()
{
    fr::Form form(kLayout);
    const QFont label = fr::test::widgetOf(form.label("Label1"))->font();
    QCOMPARE(label.family(), QString("Liberation Sans"));
    // There are 72 points to an inch, so 13.5 * 96 / 72 = 18. The size has to be set in pixels:
    // QFont::pixelSize() answers -1 for a font whose size was set in points.
    QCOMPARE(label.pixelSize(), 18); // 13.5 points at 96 dpi
    QVERIFY(label.bold());
    const QFont button = fr::test::widgetOf(form.button("Command1"))->font();
    QCOMPARE(button.family(), QString("EB Garamond"));
    QVERIFY(button.bold() && button.italic());
    QCOMPARE(fr::test::widgetOf(form.textBox("Text1"))->font().family(), QString("Liberation Mono"));
    // Every substitute must really be installed and carry Cyrillic letters.
    for (const char* name : {"Label1", "Text1", "Command1", "Command2"}) {
        // QFont only repeats the family that was asked for, while QFontInfo tells which one the
        // system really found. On a machine without the substitute the two differ and the
        // comparison fails.
        const QFontInfo info(fr::test::widgetOf(form.control(name))->font());
        QCOMPARE(info.family(), fr::test::widgetOf(form.control(name))->font().family());
        // U+0416 is the Cyrillic capital letter Zhe, standing in for the alphabet: a font without
        // it would leave the captions to some fallback font.
        QVERIFY(QFontMetrics(fr::test::widgetOf(form.control(name))->font()).inFont(QChar(0x0416)));
    }
}

// A table colour keeps red in its lowest byte, then green, then blue, the reverse of the usual RGB
// order. 0x00C0E0FF therefore splits into red 0xFF = 255, green 0xE0 = 224 and blue 0xC0 = 192.
void FormTest::colors()
{
    fr::Form form(kLayout);
    const QPalette option = fr::test::widgetOf(form.optionButton("Option1"))->palette();
    QCOMPARE(option.color(QPalette::WindowText), QColor(255, 0, 0));   // &H000000FF& is red
    QCOMPARE(option.color(QPalette::Window), QColor(255, 224, 192));   // &H00C0E0FF&
    // The frame's 0x00FF0000 has only its blue byte set. Read in RGB order it would come out red,
    // so this line catches swapped bytes.
    QCOMPARE(fr::test::widgetOf(form.control("Frame1"))->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

// The tab order comes from the last number of each row and not from the order of the rows:
// Command1 has 1 and Text1 has 2, though Text1 stands first in the table.
void FormTest::tabOrderAndInitialFocus()
{
    fr::Form form(kLayout);
    form.show();
    QWidget* window = fr::test::windowOf(form);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Label1 (0) takes no focus, so the focus starts at Command1 (1).
    QCOMPARE(QApplication::focusWidget(), fr::test::widgetOf(form.button("Command1")));
    // Frame1 (4) is passed over because it takes no focus, and Option2 (6) because a group of
    // option buttons is a single stop. After Picture1 (7) the order wraps round to Command1.
    const std::vector<const char*> order = {"Text1", "Command2", "Option1", "Picture1", "Command1"};
    for (const char* name : order) {
        // The key goes to whichever widget has the focus now, so each step starts where the last
        // one ended and a wrong stop is reported at the step where it happens.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString(name));
    }
    // Both have a place in the tab order, 0 and 4, yet must not take the focus by mouse or
    // code-driven tabbing either, so the policy itself is checked.
    QCOMPARE(fr::test::widgetOf(form.label("Label1"))->focusPolicy(), Qt::NoFocus);
    QCOMPARE(fr::test::widgetOf(form.control("Frame1"))->focusPolicy(), Qt::NoFocus);
}

void FormTest::enterClicksAFocusedButtonOnly()
{
    fr::Form form(kLayout);
    std::vector<std::string> clicks;
    form.button("Command1").onClick = [&] { clicks.push_back("Command1"); };
    form.button("Command2").onClick = [&] { clicks.push_back("Command2"); };
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QWidget* text = fr::test::widgetOf(form.textBox("Text1"));
    text->setFocus();
    // Qt has two codes for the key: Key_Return on the main block and Key_Enter on the keypad,
    // which also carries KeypadModifier. Both are sent, since handling one does not cover the
    // other.
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(text, Qt::Key_Escape);
    QCOMPARE(clicks, std::vector<std::string>{}); // a text box has no default button behind it
    QWidget* button = fr::test::widgetOf(form.button("Command2"));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button, Qt::Key_Space);
    // Return, keypad Enter and Space give one click each, and none of them reaches Command1.
    QCOMPARE(clicks, (std::vector<std::string>{"Command2", "Command2", "Command2"}));
    QTest::keyClick(button, Qt::Key_Escape);
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks.size(), std::size_t(3)); // Esc and Ctrl+Enter are no clicks
    // A held Enter clicks once.
    QTest::keyPress(button, Qt::Key_Return);
    // QTest::keyClick cannot send an auto-repeat, so the event is built by hand; the last argument
    // marks it as one. sendEvent does not take ownership, which lets the event live on the stack.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(button, &repeat);
    QTest::keyRelease(button, Qt::Key_Return);
    // Three clicks from before and one from the first press; the repeat and the release add none.
    QCOMPARE(clicks.size(), std::size_t(4));
}

// A group may have no button chosen, at the start and again after setValue(false). Qt's exclusive
// groups refuse to uncheck their checked button, so a plain setChecked(false) would not be enough
// while exclusivity is on.
void FormTest::optionGroupStartsEmpty()
{
    fr::Form form(kLayout);
    fr::OptionButton& one = form.optionButton("Option1");
    fr::OptionButton& two = form.optionButton("Option2");
    QVERIFY(!one.value() && !two.value());
    one.click();
    QVERIFY(one.value() && !two.value());
    // Choosing one button clears the other of the same frame, with no event loop run in between.
    two.click();
    QVERIFY(!one.value() && two.value());
    two.setValue(false);
    QVERIFY(!one.value() && !two.value());
}

// Rows named Image1(0) and Image1(1) together form the array Image1. The number in the brackets is
// the index that images(1) and contains() go by, and an element can still be had under its full
// name.
void FormTest::controlArrays()
{
    fr::Form form(kLayout);
    const fr::ControlArray<fr::Image> images = form.imageArray("Image1");
    QCOMPARE(images.count(), 2);
    QCOMPARE(images(1).name(), std::string("Image1(1)"));
    QVERIFY(!images(1).visible());
    QVERIFY(images.contains(0) && !images.contains(2));
    // Caught by hand because the message is checked as well as the type. If nothing is thrown,
    // QFAIL marks the test as failed and leaves the function.
    try {
        images(2);
        QFAIL("an element beyond the array was handed out");
    } catch (const std::out_of_range& e) {
        QCOMPARE(std::string(e.what()), std::string("control array Image1 has no element 2"));
    }
}

// Lookups and table errors share one exception type, std::invalid_argument, unlike an index
// outside an array, which gives std::out_of_range. The tests of messages further down check the
// wording.
void FormTest::wrongNamesAreReported()
{
    fr::Form form(kLayout);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, form.button("Command9"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, form.label("Text1")); // a text box, not a label
    // A control without brackets in its name is not an array of one: asking for it as an array is
    // an error.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, form.imageArray("Label1"));
    fr::Layout twice = kLayout;
    // kLayout[1] is Label1, so the copy holds that name twice while all its other rows are valid.
    twice.push_back(kLayout[1]);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fr::Form{twice});
    fr::Layout orphan = {kLayout[0], {"Option1", fr::Kind::OptionButton, "x", 0, 0, 100, 100, {}, {.in = "Frame9"}, 0}};
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fr::Form{orphan});
}

// Except for the tables that lack a proper first row, each starts with a valid form row, so the
// constructor gets past it and can fail only over the rows behind it.
void FormTest::badRowsAreNamed_data()
{
    QTest::addColumn<fr::Layout>("layout");
    QTest::addColumn<QString>("message");
    const fr::Row form = kLayout[0];
    const auto image = [](const char* name) { return fr::Row{name, fr::Kind::Image, "", 0, 0, 900, 900, {}, {}, -1}; };
    // 2147483647 is the largest value of a 32-bit int. The %1 is filled with the whole row name,
    // brackets included.
    const QString badIndex = QStringLiteral("layout row %1: the index in brackets is no whole number from 0 to 2147483647");
    QTest::newRow("empty brackets") << fr::Layout{form, image("Image2()")} << badIndex.arg("Image2()");
    QTest::newRow("a letter for the index") << fr::Layout{form, image("Image2(x)")} << badIndex.arg("Image2(x)");
    // The text begins with a valid number, so reading digits is not enough: the parser must also
    // see that nothing is left before the closing bracket.
    QTest::newRow("an index with a tail") << fr::Layout{form, image("Image2(3x)")} << badIndex.arg("Image2(3x)");
    QTest::newRow("a negative index") << fr::Layout{form, image("Image2(-1)")} << badIndex.arg("Image2(-1)");
    // Only digits, but 99999999999 is more than 2147483647, so overflow has to be noticed and not
    // wrapped round into some other index.
    QTest::newRow("an index beyond int") << fr::Layout{form, image("Image2(99999999999)")} << badIndex.arg("Image2(99999999999)");
    QTest::newRow("brackets without a name") << fr::Layout{form, image("(3)")} << "layout row (3): no array name before the brackets";
    QTest::newRow("a name twice") << fr::Layout{form, image("Image1"), image("Image1")} << "layout row Image1: the name comes twice";
    // No row is called Frame9. Containers must stand before what they hold, so a frame further
    // down and one that is absent look the same at this point, and the message allows for both.
    QTest::newRow("a frame that comes later")
        << fr::Layout{form, {"Option1", fr::Kind::OptionButton, "x", 0, 0, 100, 100, {}, {.in = "Frame9"}, 0}}
        << "layout row Option1: it is in Frame9, which comes later or not at all";
    // Here the container does come earlier, so the order is right and it is its kind that rules it
    // out.
    QTest::newRow("in a control that is no frame")
        << fr::Layout{form, image("Image1"), {"Option1", fr::Kind::OptionButton, "x", 0, 0, 100, 100, {}, {.in = "Image1"}, 0}}
        << "layout row Option1: it is in Image1, which is no Frame";
    QTest::newRow("a second form") << fr::Layout{form, {"Form2", fr::Kind::Form, "Form2", 0, 0, 900, 900, {}, {}, -1}}
                                   << "layout row Form2: a second form; only the first row is the form's";
    QTest::newRow("no form first") << fr::Layout{image("Image1"), form} << "layout row Image1: a layout table starts with the row of its form";
    // With no row there is no name to put in front, so the message lacks the "layout row" prefix
    // that the case before it has.
    QTest::newRow("no rows") << fr::Layout{} << "a layout table starts with the row of its form";
    // A null name cannot be quoted, so the message gives the row's position instead, counted from
    // 0: form 0, Image1 1, the nameless row 2.
    QTest::newRow("a row without a name") << fr::Layout{form, image("Image1"), image(nullptr)}
                                          << "the layout table's row 2 (the form's is 0) has no name";
}

void FormTest::badRowsAreNamed()
{
    QFETCH(fr::Layout, layout);
    QFETCH(QString, message);
    try {
        // The error has to come out of the constructor itself; no form exists afterwards, and
        // nothing is shown or looked up.
        fr::Form form(layout);
        QFAIL("the table was taken");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// Each row stores a call instead of a name, since the lookups differ by method and return type.
// Wrapping them in one std::function type lets a single column hold them all.
void FormTest::wrongLookupsAreNamed_data()
{
    QTest::addColumn<Lookup>("lookup");
    QTest::addColumn<QString>("message");
    // For a missing name the message gives the kind that was asked for; for a name of the wrong
    // kind it gives both the real kind and the wanted one.
    QTest::newRow("a missing button") << Lookup([](const fr::Form& f) { f.button("Command9"); })
                                      << "Form1 has no CommandButton named Command9";
    QTest::newRow("a text box asked for as a label") << Lookup([](const fr::Form& f) { f.label("Text1"); })
                                                     << "Form1's Text1 is of kind TextBox, not Label";
    QTest::newRow("a frame asked for as a picture box") << Lookup([](const fr::Form& f) { f.pictureBox("Frame1"); })
                                                        << "Form1's Frame1 is of kind Frame, not PictureBox";
    QTest::newRow("a missing control of any kind") << Lookup([](const fr::Form& f) { f.control("Nothing"); })
                                                   << "Form1 has no control named Nothing";
    QTest::newRow("a single control asked for as an array") << Lookup([](const fr::Form& f) { f.imageArray("Label1"); })
                                                            << "Form1 has no control array named Label1";
}

void FormTest::wrongLookupsAreNamed()
{
    QFETCH(Lookup, lookup);
    QFETCH(QString, message);
    // The form is const here, so this also pins that lookups can be made on a const form.
    const fr::Form form(kLayout);
    QCOMPARE(form.control("Frame1").name(), std::string("Frame1")); // any kind, by name
    try {
        lookup(form);
        QFAIL("the lookup found something");
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// The names are template arguments, checked against the table while compiling, and the result
// already has the type of its kind. Addresses are compared because equal names alone would not
// prove that both ways lead to the same control.
void FormTest::namesCheckedWhenCompiledReachTheirControls()
{
    // The table itself is a template argument, so it must be a constexpr array with static
    // storage; a table such as kLayout, which is filled at run time, would not do.
    const fr::FormOf<kCompiledLayout> form;
    fr::Label& label = form.control<"Label1">();
    QCOMPARE(&label, &form.label("Label1"));
    fr::OptionButton& option = form.control<"Option1">();
    QCOMPARE(&option, &form.optionButton("Option1"));
    fr::Control& frame = form.control<"Frame1">(); // a frame has no class of its own
    QCOMPARE(&frame, &form.control("Frame1"));
    QCOMPARE(&form.control<"Image1(1)">(), &form.image("Image1(1)"));
    // The table lists Image1(1) before Image1(0). The checks below hold only if elements are
    // placed by their index and not by the order of their rows.
    const fr::ControlArray<fr::Image> images = form.controlArray<"Image1">();
    QCOMPARE(images.count(), 2);
    QCOMPARE(images(0).name(), std::string("Image1(0)"));
    QCOMPARE(images(1).name(), std::string("Image1(1)"));
}

void FormTest::handlerErrorsDoNotEscape()
{
    fr::Form form(kLayout);
    const fr::ControlArray<fr::Image> images = form.imageArray("Image1");
    bool after = false;
    // images(7) throws std::out_of_range inside the handler, before setVisible is reached. The
    // exception has to be stopped by the runtime, or click() below would throw and end the test.
    form.button("Command1").onClick = [&] { images(7).setVisible(true); };
    form.button("Command2").onClick = [&] { after = true; };
    // Must exist before the click, since the report is written to stderr while the handler is
    // being run.
    fr::test::StderrCapture err;
    form.button("Command1").click();
    // The event and the control are put in front of the exception's own text, so a report tells
    // where it came from.
    QCOMPARE(fr::test::lastHandlerError(), std::string("Click of Command1: control array Image1 has no element 7"));
    QVERIFY(err.text().find("control array Image1 has no element 7") != std::string::npos);
    form.button("Command2").click(); // the program goes on
    QVERIFY(after);
}

// A click made inside a handler is held back until that handler has returned. Handlers can
// therefore change shared state without another one cutting in halfway.
void FormTest::eventsNeverNest()
{
    fr::Form form(kLayout);
    std::vector<std::string> trace;
    form.button("Command1").onClick = [&] {
        trace.push_back("one begins");
        form.button("Command2").click(); // runs only once this handler has returned
        trace.push_back("one ends");
    };
    form.button("Command2").onClick = [&] { trace.push_back("two"); };
    form.button("Command1").click();
    // No event loop runs between the click and this line, so the held-back click must have been
    // carried out before the outer click() returned.
    QCOMPARE(trace, (std::vector<std::string>{"one begins", "one ends", "two"}));
}

void FormTest::accessibleRolesAndNames()
{
    fr::Form form(kLayout);
    form.show();
    struct Expected {
        const char* control;
        QAccessible::Role role;
        const char* name;
    };
    const Expected expected[] = {
        {"Label1", QAccessible::StaticText, "Метка"},
        {"Command1", QAccessible::Button, "Первая кнопка"},
        {"Option1", QAccessible::RadioButton, "Один"},
        {"Image1(0)", QAccessible::Graphic, ""}, // no caption names them, and a table name is no word of the window
        {"Picture1", QAccessible::Canvas, ""},
        {"Text1", QAccessible::EditableText, "Метка"}, // the label above it
    };
    // The values are read through Qt's accessibility interface, the same way a screen reader gets
    // them.
    for (const Expected& e : expected) {
        QWidget* w = fr::test::widgetOf(form.control(e.control));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(a, e.control);
        QCOMPARE(a->role(), e.role);
        QCOMPARE(a->text(QAccessible::Name), QString(e.name));
        // A screen reader finds each control where it is on the screen.
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        // A control may report less than its whole widget, but never more. The check for emptiness
        // is needed as well, because a rectangle without size gives a reader nothing to point at.
        QVERIFY2(onScreen.contains(a->rect()) && !a->rect().isEmpty(), e.control);
        // Images and picture boxes have no text to shrink the rectangle to, so they must report
        // exactly the widget's area.
        if (e.role == QAccessible::Graphic || e.role == QAccessible::Canvas)
            QCOMPARE(a->rect(), onScreen);
    }
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(fr::test::widgetOf(form.textBox("Text1")));
    // A text box's content is its value and stays apart from its name, which comes from the label.
    QCOMPARE(text->text(QAccessible::Value), QString("0"));
}

// The blank and the empty caption are there because a label that starts without words must still
// announce the words it gets later.
void FormTest::writtenCaptionsReachTheAccessibilityTree_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("first"); // the table's caption
    QTest::newRow("label") << "Label1" << "Метка";
    QTest::newRow("label with a blank caption") << "Label1" << " ";
    QTest::newRow("label with no caption") << "Label1" << "";
    QTest::newRow("button") << "Command1" << "Первая кнопка";
}

void FormTest::writtenCaptionsReachTheAccessibilityTree()
{
    QFETCH(QString, control);
    QFETCH(QString, first);
    fr::Layout layout = kLayout;
    // constData() points into this array, so it is kept in a variable; a temporary would be gone
    // before the form is built from the row.
    const QByteArray caption = first.toUtf8();
    for (fr::Row& row : layout)
        if (row.name == control)
            row.caption = caption.constData();
    fr::Form form(layout);
    form.show();
    QWidget* w = fr::test::widgetOf(form.control(control.toStdString()));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QCOMPARE(a->text(QAccessible::Name), first);
    // The last caption is a null QString, which clears the text: the name must become empty and
    // not stay at the previous caption. Qt treats null and empty strings as equal in the
    // comparison.
    for (const QString& written : {QStringLiteral("23"), QStringLiteral("Вы выиграли!"), QString()}) {
        // A new log for each caption, so the count of one below covers this change alone.
        fr::test::ScreenReaderLog spy;
        if (control.startsWith("Label"))
            form.label(control.toStdString()).setCaption(written.toStdString());
        else
            form.button(control.toStdString()).setCaption(written.toStdString());
        // The interface was fetched once, before any change, and must answer with the current
        // caption each time.
        QCOMPARE(a->text(QAccessible::Name), written);
        // Told at once, and what the reader then reads is already the new caption.
        QCOMPARE(spy.nameChanges().size(), std::size_t(1));
        QCOMPARE(spy.nameChanges().front().first, w);
        QCOMPARE(spy.nameChanges().front().second, written);
    }
}

void FormTest::textBoxIsNamedByTheLabelAboveIt_data()
{
    // Twips: a text box (or a picture box) 1500 wide and 450 tall at (1500, 1500), and what
    // stands near it.
    QTest::addColumn<QList<int>>("label"); // left, top, width, height; none: no label
    QTest::addColumn<QString>("caption");  // the label's, in the table
    QTest::addColumn<bool>("inFrame");     // the label stands in a frame, the box does not
    QTest::addColumn<bool>("buttonBetween");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("named");
    const int text = int(fr::Kind::TextBox);
    // The label ends at 900 + 450 = 1350, leaving a gap of 150 twips, or 10 pixels, above the box
    // at 1500.
    QTest::newRow("just above") << QList<int>{1500, 900, 1500, 450} << "Число 1" << false << false << text << true;
    // The label ends at 1080 + 435 = 1515, one pixel below the box's top edge, and still counts as
    // above it.
    QTest::newRow("overlapping its top a little") << QList<int>{1300, 1080, 1700, 435} << "Число 1" << false << false << text << true;
    // The box runs from 1500 to 3000, so its middle is at 2250. This label covers 2000 to 3500 and
    // so includes it.
    QTest::newRow("above, shifted but over its middle") << QList<int>{2000, 900, 1500, 450} << "Число 1" << false << false << text << true;
    // Starting at 2300, this label overlaps much of the box but misses the middle at 2250, and
    // that decides it.
    QTest::newRow("above, beside its middle") << QList<int>{2300, 900, 1500, 450} << "Число 1" << false << false << text << false;
    QTest::newRow("beside it") << QList<int>{0, 1500, 1400, 450} << "Число 1" << false << false << text << false;
    QTest::newRow("below it") << QList<int>{1500, 2000, 1500, 450} << "Число 1" << false << false << text << false;
    // The label ends at 450, which leaves 1050 twips to the box, too far for the two to belong
    // together.
    QTest::newRow("far above") << QList<int>{1500, 0, 1500, 450} << "Число 1" << false << false << text << false;
    // The label ends at 750 and the button fills 900 to 1350, so the button is the nearer control
    // above the box.
    QTest::newRow("a button in between") << QList<int>{1500, 300, 1500, 450} << "Число 1" << false << true << text << false;
    // The frame stands at 1200, 600, so the label inside it lands at 1500, 900 on the form. That
    // is the very place of the first row; only the container differs.
    QTest::newRow("in another container") << QList<int>{300, 300, 1500, 450} << "Число 1" << true << false << text << false;
    // A label that is blank in the table is taken as a place where the program writes a value, so
    // it must not lend its text to the box below.
    QTest::newRow("a value above, blank in the table") << QList<int>{1500, 900, 1500, 450} << " " << false << false << text << false;
    QTest::newRow("no label") << QList<int>{} << "" << false << false << text << false;
    QTest::newRow("a picture box, just above") << QList<int>{1500, 900, 1500, 450} << "Число 1" << false << false << int(fr::Kind::PictureBox) << true;
    QTest::newRow("a picture box, no label") << QList<int>{} << "" << false << false << int(fr::Kind::PictureBox) << false;
}

void FormTest::textBoxIsNamedByTheLabelAboveIt()
{
    QFETCH(QList<int>, label);
    QFETCH(QString, caption);
    QFETCH(bool, inFrame);
    QFETCH(bool, buttonBetween);
    QFETCH(int, kind);
    QFETCH(bool, named);
    const QByteArray captionText = caption.toUtf8();
    fr::Layout layout = {{"Form1", fr::Kind::Form, "Form1", 0, 0, 6000, 4500, {}, {}, -1}};
    // The frame's row goes in before the label's, since a container has to come earlier in the
    // table than what it holds.
    if (inFrame) // the label inside stands right above the box on the screen
        layout.push_back({"Frame1", fr::Kind::Frame, "Группа", 1200, 600, 3000, 900, {}, {}, -1});
    layout.push_back({"Text1", fr::Kind(kind), "", 1500, 1500, 1500, 450, {}, {}, 0});
    // The label's row comes after the box's, so the match must be made by position and cannot
    // depend on the label being created first.
    if (!label.isEmpty())
        layout.push_back({"Label1", fr::Kind::Label, captionText.constData(), label[0], label[1], label[2], label[3], {}, {.in = inFrame ? "Frame1" : nullptr}, -1});
    if (buttonBetween)
        layout.push_back({"Command1", fr::Kind::CommandButton, "Кнопка", 1500, 900, 1500, 450, {}, {}, 1});
    fr::Form form(layout);
    form.show();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(fr::test::widgetOf(form.control("Text1")));
    // Unnamed, it has no name at all: its table name is no word of the window's.
    QCOMPARE(box->text(QAccessible::Name), named ? caption : QString());
    // The relation is asked for as well as the name, because a reader may use it to find the label
    // itself, not just its text.
    const auto labelledBy = box->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), named ? 1 : 0);
    // Without a label the list of relations is empty, and front() below must not be called on it.
    if (!named)
        return;
    QCOMPARE(labelledBy.front().first->object(), fr::test::widgetOf(form.label("Label1")));
    form.label("Label1").setCaption("Делимое"); // the box's name follows its label's caption
    QCOMPARE(box->text(QAccessible::Name), QString("Делимое"));
}

// A list is named by the label above it too, and its name follows the label's caption at once.
void FormTest::listIsNamedByTheLabelAboveIt()
{
    // The label ends at 1350 and the list starts at 1500, the same gap as for a text box just
    // under its label.
    const fr::Layout layout = {
        {"Form1", fr::Kind::Form, "Form1", 0, 0, 6000, 4500, {}, {}, -1},
        {"Label1", fr::Kind::Label, "Выберите тему", 1500, 900, 1500, 450, {}, {}, -1},
        {"List1", fr::Kind::ListBox, "", 1500, 1500, 1500, 1500, {}, {}, 0},
    };
    fr::Form form(layout);
    form.show();
    QWidget* list = fr::test::widgetOf(form.listBox("List1"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(a->text(QAccessible::Name), QString("Выберите тему"));
    // Started after the form is shown, so the log holds only what the new caption sets off.
    fr::test::ScreenReaderLog spy;
    form.label("Label1").setCaption("Темы");
    QCOMPARE(a->text(QAccessible::Name), QString("Темы"));
    const auto& changes = spy.nameChanges();
    // The label reports its own change too, so the log is searched for the list's entry instead of
    // being counted.
    QVERIFY(std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == list && c.second == "Темы"; }));
}

// Command2 is left out because it holds the focus while the picture without focus is taken.
void FormTest::focusShowsFromTheStart_data()
{
    QTest::addColumn<QString>("control");
    for (const char* name : {"Text1", "Command1", "Option1", "List1", "Picture1"})
        QTest::newRow(name) << name;
}

void FormTest::focusShowsFromTheStart()
{
    // Focus given without a Tab, as the window gives it when it opens: the style alone would
    // show it on no button, option button, empty list or picture box.
    QFETCH(QString, control);
    const fr::Layout layout = {
        {"Form1", fr::Kind::Form, "Form1", 0, 0, 6000, 4500, {}, {}, -1},
        {"Text1", fr::Kind::TextBox, "0", 150, 150, 1500, 450, {}, {}, 0},
        {"Command1", fr::Kind::CommandButton, "Кнопка", 150, 750, 1500, 600, {}, {}, 1},
        {"Option1", fr::Kind::OptionButton, "Один", 150, 1500, 1500, 450, {}, {}, 2},
        {"List1", fr::Kind::ListBox, "", 150, 2100, 1500, 1500, {}, {}, 3},
        {"Picture1", fr::Kind::PictureBox, "", 1800, 150, 3000, 3000, {}, {}, 4},
        {"Command2", fr::Kind::CommandButton, "Другая", 1800, 3300, 1500, 600, {}, {}, 5},
    };
    fr::Form form(layout);
    // The list has an item but none is selected. Showing the focus must not select it, which the
    // last check confirms with a listIndex of -1.
    form.listBox("List1").AddItem("Тигры");
    fr::PictureBox& picture = form.pictureBox("Picture1");
    picture.Line(0, 0, 3000, 3000); // reaches the corners, under where the focus shows
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QWidget* w = fr::test::widgetOf(form.control(control.toStdString()));
    // Text1 has the focus when the window opens, so the focus is first parked on Command2.
    // Otherwise the first picture of Text1 would already show it.
    fr::test::widgetOf(form.button("Command2"))->setFocus(Qt::OtherFocusReason);
    const QImage without = w->grab().toImage();
    // Taken before the focus moves, so that a focus mark painted into the stored drawing, and not
    // just over it, would be found.
    const QImage drawing = fr::test::imageOf(picture);
    w->setFocus(Qt::OtherFocusReason);
    QVERIFY(w->hasFocus());
    QVERIFY2(w->grab().toImage() != without, "the focus does not show");
    QCOMPARE(fr::test::imageOf(picture), drawing); // the retained drawing is not touched
    if (control == "List1")
        QCOMPARE(form.listBox("List1").listIndex(), -1);
}

void FormTest::picturesLieUnderTheOtherControls()
{
    // A picture at its own size, later in the table than a label and a button and far larger
    // than its place, over both of them.
    const fr::Layout layout = {
        {"Form1", fr::Kind::Form, "Form1", 0, 0, 6000, 4500, {}, {}, -1},
        {"Label1", fr::Kind::Label, "Надпись", 1500, 1500, 1500, 450, {}, {}, 0},
        {"Command1", fr::Kind::CommandButton, "Кнопка", 1500, 2250, 1500, 450, {}, {}, 1},
        {"Image1", fr::Kind::Image, "", 150, 150, 900, 900, {}, {}, -1},
    };
    // Comes before the save and the load, both of which use the relative name big.png.
    fr::test::ScratchFolder folder;
    // Placed at pixel 10, 10, a picture of 300 by 250 reaches to 310, 260. That covers the label
    // at 100, 100 and the button at 100, 150, though the table gives the image only 60 by 60.
    QImage big(300, 250, QImage::Format_RGB32);
    big.fill(Qt::red);
    QVERIFY(big.save("big.png"));
    fr::Form form(layout);
    int clicks = 0;
    form.button("Command1").onClick = [&] { ++clicks; };
    form.show();
    QWidget* window = fr::test::windowOf(form);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fr::Image& image = form.image("Image1");
    // Set after the window is shown, so the stacking must survive the image growing while the
    // program runs.
    image.setPicture(fr::LoadPicture("big.png"));
    QCOMPARE(QSize(image.width(), image.height()), QSize(300, 250)); // it still takes its size
    for (const char* name : {"Label1", "Command1"}) {
        QWidget* w = fr::test::widgetOf(form.control(name));
        const QPoint middle = w->geometry().center();
        // Proves that the image really lies over this spot; without an overlap the next check
        // would pass for nothing.
        QVERIFY(fr::test::widgetOf(image)->geometry().contains(middle));
        // childAt gives the topmost child at a point, so it must be the control and not the image.
        QCOMPARE(window->childAt(middle), w);
    }
    const QImage shown = window->grab().toImage();
    // Only "not red" is asked, because the middle of the label may fall on a letter or on its
    // background; either must hide the picture.
    QVERIFY(shown.pixelColor(fr::test::widgetOf(form.label("Label1"))->geometry().center()) != QColor(Qt::red));
    // Through the window, as the window system hands a click on, to whatever lies there.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, fr::test::widgetOf(form.button("Command1"))->geometry().center());
    QCOMPARE(clicks, 1);
}

// Arrow keys move the focus and choose in one step, with a Click event for each button newly
// chosen, and they stop at the ends of the group instead of wrapping round.
void FormTest::arrowKeysChooseAmongOptionButtons()
{
    fr::Form form(kOptions);
    std::vector<std::string> clicks;
    // The name is captured by value, since the loop variable changes while the handlers live on.
    // It points at a string literal, which stays valid.
    for (const char* name : {"Option1", "Option2", "Option3"})
        form.optionButton(name).onClick = [&clicks, name] { clicks.push_back(name); };
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    // The focus starts on Command1, and the frame that comes next takes none, so one Tab reaches
    // the group.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Option1"));
    QVERIFY(!form.optionButton("Option1").value()); // Tab chooses nothing
    // Each arrow chooses the button it reaches, also while none is chosen; past the ends nothing moves.
    const std::vector<std::pair<Qt::Key, const char*>> steps = {
        {Qt::Key_Down, "Option2"}, {Qt::Key_Down, "Option3"}, {Qt::Key_Down, "Option3"}, {Qt::Key_Up, "Option2"}, {Qt::Key_Up, "Option1"}, {Qt::Key_Up, "Option1"},
    };
    for (const auto& [key, reached] : steps) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString(reached));
        // All three are checked after each key, so a second button left chosen would be found.
        // strcmp is used because == would compare the pointers.
        for (const char* name : {"Option1", "Option2", "Option3"})
            QCOMPARE(form.optionButton(name).value(), std::strcmp(name, reached) == 0);
    }
    // Six keys give only four clicks: the third Down at Option3 and the last Up at Option1 change
    // nothing and so raise no event.
    QCOMPARE(clicks, (std::vector<std::string>{"Option2", "Option3", "Option2", "Option1"}));
}

void FormTest::tabEntersAnOptionGroupAtItsChosenOrFirst_data()
{
    QTest::addColumn<QString>("chosen"); // empty: none; "-Option2": chosen, then cleared
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("lands");
    QTest::newRow("none chosen, Tab") << "" << false << "Option1";
    // Coming from Command2, the nearest button is Option3, yet an empty group is entered at its
    // first button from either side.
    QTest::newRow("none chosen, Shift+Tab") << "" << true << "Option1";
    QTest::newRow("the second chosen, Tab") << "Option2" << false << "Option2";
    QTest::newRow("the last chosen, Shift+Tab") << "Option3" << true << "Option3";
    // Option3 was the last to be chosen and to have the focus. Once it is cleared neither may be
    // remembered, so entry falls back to Option1.
    QTest::newRow("chosen and cleared, Shift+Tab") << "-Option3" << true << "Option1";
}

void FormTest::tabEntersAnOptionGroupAtItsChosenOrFirst()
{
    QFETCH(QString, chosen);
    QFETCH(bool, backwards);
    QFETCH(QString, lands);
    fr::Form form(kOptions);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    if (!chosen.isEmpty()) {
        // Chosen with the arrow keys, where the focus passes through the group first.
        QWidget* first = fr::test::widgetOf(form.optionButton("Option1"));
        first->setFocus(Qt::TabFocusReason);
        // Down is pressed until the wanted button has the focus; mid(1) drops the leading minus
        // sign. A row for Option1 would press no key and leave it unchosen, and the table has
        // none.
        while (QApplication::focusWidget()->objectName() != chosen.mid(chosen.startsWith('-') ? 1 : 0))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        if (chosen.startsWith('-'))
            form.optionButton(chosen.mid(1).toStdString()).setValue(false);
    }
    // The group is entered from the button on its far side: Command1 before it for Tab, Command2
    // behind it for Shift+Tab.
    QWidget* from = fr::test::widgetOf(form.button(backwards ? "Command2" : "Command1"));
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), lands);
    // And out of it again at the next stop, whichever button has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString(backwards ? "Command1" : "Command2"));
}

// A form larger than the screen's available area, as a large scale makes it: the window takes
// that area and the client area, at its own size, scrolls in it, following the focus. One that
// fits is its own window.
void FormTest::windowNeverLargerThanTheScreen()
{
    // The 400 by 300 pixel form is expected to fit the screen, so its client area is itself the
    // top-level window.
    fr::Form fits(kLayout);
    fits.show();
    QVERIFY(fr::test::windowOf(fits)->isWindow());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    fr::Layout large = kLayout;
    // The excess is given in pixels and turned into twips: 200 pixels too wide and, in the next
    // line, 100 too tall, whatever the size of the screen.
    large.front().width = (available.width() + 200) * 15;
    large.front().height = (available.height() + 100) * 15;
    // Placed 100 pixels from the right edge and 40 from the bottom, which puts it outside the
    // visible part until something scrolls. Its 8 makes it the last tab stop, right after
    // Picture1.
    large.push_back({"Far", fr::Kind::CommandButton, "Далеко", large.front().width - 1500, large.front().height - 600, 1200, 450, {}, {}, 8});
    fr::Form form(large);
    form.show();
    // windowOf gives the client area, which for a large form is not the top-level window; window()
    // climbs to that one.
    QWidget* client = fr::test::windowOf(form);
    QWidget* window = client->window();
    QVERIFY(window != client);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // frameGeometry includes the title bar and borders, so the whole window must fit and not just
    // its inside. On failure the message shows the position and size.
    QVERIFY2(available.contains(window->frameGeometry()), qPrintable(QString("%1,%2 %3x%4").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height())));
    QCOMPARE(client->size(), QSize(available.width() + 200, available.height() + 100));
    // The outer window is the one a screen reader meets first, so it must carry the role and the
    // form's caption itself.
    QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), QString("Form1"));
    QWidget* far = fr::test::widgetOf(form.control("Far"));
    // The widget's rectangle is mapped into the outer window, so it counts as seen only when it
    // lies there completely, wherever the client area is scrolled to.
    const auto seen = [window](QWidget* w) { return window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())); };
    QVERIFY(!seen(far));
    // Tab goes from the last control but one to the far button, which comes into view.
    fr::test::widgetOf(form.control("Picture1"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), far);
    QVERIFY(seen(far));
    // And on round to the first control, with no stop between.
    QTest::keyClick(far, Qt::Key_Tab);
    // Whatever does the scrolling must not take the focus itself, or it would turn up as an extra
    // stop here.
    QCOMPARE(QApplication::focusWidget(), fr::test::widgetOf(form.button("Command1")));
}

// The class with Q_OBJECT is defined in this source and not in a header, so its generated moc code
// is included at the end, where the full class is known.
FR_TEST_MAIN(FormTest)
#include "form_test.moc"
