/*
 * Drives the calculator form through its controls and checks the caption it leaves in Label1,
 * along with focus, tab order, accessible names and the request to end. Tests of the arithmetic
 * set texts and click through the form's own controls, without showing the window; tests of focus
 * and keys show it, wait until it is active and send real key events to the widgets. Each test
 * builds its own Form1, and the runtime state they share is reset before each one.
 */
#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

#include "form1.h"
#include "frtest.h"

class Form1Test : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row.
    void init() { fr::test::resetRuntime(); }
    void opensEmptyWithFocusInText1();
    void optionsFormOneGroup();
    void tabOrder();
    void calculate_data();
    void calculate();
    void resultFollowsOnlyTheNextClick();
    void enterAndEscPressNoButton();
    void longResultShrinksToFit_data();
    void longResultShrinksToFit();
    void textBoxesAreNamedByTheLabelsAboveThem();
    void exitEnds();
};

namespace {

fr::OptionButton& option(Form1& form, int n) { return form.optionButton("Option" + std::to_string(n)); }

// Goes through focus and key events as a user would, unlike setText, so the window's own key
// handling takes part.
void type(Form1& form, const char* name, const QString& text)
{
    QWidget* box = fr::test::widgetOf(form.textBox(name));
    box->setFocus();
    QTest::keyClicks(box, text);
}

// A click far right of the caption, which still lies inside the option button.
void choose(fr::OptionButton& button)
{
    QWidget* w = fr::test::widgetOf(button);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
}

} // namespace

void Form1Test::opensEmptyWithFocusInText1()
{
    Form1 form;
    form.show();
    // Qt reports no focus widget until the window is active, so the focus check has to wait for
    // it.
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QCOMPARE(QApplication::focusWidget(), fr::test::widgetOf(form.textBox("Text1")));
    QCOMPARE(form.textBox("Text1").text(), "");
    QCOMPARE(form.textBox("Text2").text(), "");
    QCOMPARE(form.label("Label1").caption(), "");
    for (int n = 1; n <= 4; ++n)
        QVERIFY(!option(form, n).value());
}

void Form1Test::optionsFormOneGroup()
{
    Form1 form;
    // The order jumps both ways through the group, and each later choice must switch the earlier
    // one off.
    for (int chosen : {3, 1, 4, 2}) {
        option(form, chosen).click();
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(option(form, n).value(), n == chosen);
    }
}

void Form1Test::tabOrder()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    // The option group is one stop, entered at its first button while none is chosen.
    QStringList seen;
    // Five stops but six rounds: the last name recorded shows that Tab wraps from Command2 back to
    // Text1.
    for (int i = 0; i < 6; ++i) {
        seen << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen.join(' '), "Text1 Text2 Option1 Command1 Command2 Text1");
}

void Form1Test::calculate_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("chosen"); // the option button chosen, 0 for none
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty boxes add to 0") << "" << "" << 1 << "0";
    QTest::newRow("3 - 5") << "3" << "5" << 2 << "-2";
    QTest::newRow("1 / 4") << "1" << "4" << 4 << "0,25";
    // The double sum is 0.30000000000000004; the text must not show that tail.
    QTest::newRow("0.1 + 0.2 in plain text") << "0.1" << "0.2" << 1 << "0,3";
    QTest::newRow("2,5 typed with a comma") << "2,5" << "-4" << 3 << "-10";
    QTest::newRow("number followed by letters") << "12abc" << "3x" << 1 << "15";
    QTest::newRow("letters alone count as 0") << "abc" << "7" << 2 << "-7";
    QTest::newRow("no option keeps the earlier text") << "3" << "5" << 0 << "earlier";
    QTest::newRow("large result in exponent form") << "1e200" << "1e100" << 3 << "1E+300";
    // The exact product, 1e-400, is below the smallest double and becomes 0, which is finite and
    // so no overflow.
    QTest::newRow("tiny product is 0, not an error") << "1e-200" << "1e-200" << 3 << "0";
    QTest::newRow("division by zero") << "1" << "0" << 4 << "Деление на ноль";
    // The divisor is tested before dividing, so the NaN of 0 / 0 is not taken for an overflow.
    QTest::newRow("0 / 0") << "0" << "0" << 4 << "Деление на ноль";
    QTest::newRow("empty divisor is zero") << "-5" << "" << 4 << "Деление на ноль";
    // 2e308 exceeds the largest double, about 1.8e308, so the sum is an infinity, which is shown
    // in words.
    QTest::newRow("sum beyond double range") << "1e308" << "1e308" << 1 << "Переполнение";
    QTest::newRow("difference beyond double range") << "-1e308" << "1e308" << 2 << "Переполнение";
    QTest::newRow("product beyond double range") << "1e200" << "-1e200" << 3 << "Переполнение";
    QTest::newRow("quotient beyond double range") << "1e300" << "1e-300" << 4 << "Переполнение";
    QTest::newRow("typed number beyond double range") << "1e999" << "1" << 2 << "Переполнение";
    QTest::newRow("huge typed number times 0") << "2" << "-1e999" << 3 << "Переполнение";
    // Division by zero is reported only for a finite dividend; this one is read as an infinity, so
    // overflow wins.
    QTest::newRow("huge typed number divided by 0") << "1e999" << "0" << 4 << "Переполнение";
    QTest::newRow("huge typed number, no option") << "1e999" << "1" << 0 << "earlier";
}

void Form1Test::calculate()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, chosen);
    QFETCH(QString, shown);

    Form1 form;
    // A caption no calculation gives, so that a row without an option can show the label was left
    // alone.
    form.label("Label1").setCaption("earlier");
    form.textBox("Text1").setText(first.toStdString());
    form.textBox("Text2").setText(second.toStdString());
    if (chosen)
        option(form, chosen).click();
    form.button("Command1").click();
    QCOMPARE(QString::fromStdString(form.label("Label1").caption()), shown);
    QCOMPARE(fr::test::lastHandlerError(), "");
}

void Form1Test::resultFollowsOnlyTheNextClick()
{
    Form1 form;
    fr::Label& label1 = form.label("Label1");
    QWidget* calculateButton = fr::test::widgetOf(form.button("Command1"));
    form.textBox("Text1").setText("6");
    form.textBox("Text2").setText("3");
    choose(option(form, 1));
    QTest::mouseClick(calculateButton, Qt::LeftButton);
    QCOMPARE(label1.caption(), "9");

    // Only a fresh click may turn 9 into 6 / 4 = 1,5. The old divisor would give 2 and the old
    // option 10, so the final value proves that both changes were read.
    choose(option(form, 4));
    form.textBox("Text2").setText("4");
    QCOMPARE(label1.caption(), "9");
    QTest::mouseClick(calculateButton, Qt::LeftButton);
    QCOMPARE(label1.caption(), "1,5");
}

// The layout table links no label to a box; the expected names are those of Label3 and Label4,
// which stand just above Text1 and Text2.
void Form1Test::textBoxesAreNamedByTheLabelsAboveThem()
{
    Form1 form;
    QCOMPARE(fr::test::accessibleNameOf(form.textBox("Text1")), QString("Число 1"));
    QCOMPARE(fr::test::accessibleNameOf(form.textBox("Text2")), QString("Число 2"));
}

void Form1Test::enterAndEscPressNoButton()
{
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    // With an option chosen and both numbers typed, a stray press of Command1 would show 5 and one
    // of Command2 would request the end, so neither could pass unnoticed.
    option(form, 1).click();
    type(form, "Text1", "2");
    type(form, "Text2", "3");
    for (const char* name : {"Text1", "Text2", "Option1"}) {
        QWidget* w = fr::test::widgetOf(form.control(name));
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
        QTest::keyClick(w, Qt::Key_Escape);
    }
    QCOMPARE(form.label("Label1").caption(), "");
    QVERIFY(!fr::test::endRequested());
    form.button("Command1").click();
    QCOMPARE(form.label("Label1").caption(), "5"); // the typed numbers were there all along
}

void Form1Test::longResultShrinksToFit_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("shown");
    // 2 / 3 rounded to fifteen significant digits.
    QTest::newRow("fifteen digits") << "2" << "3" << 4 << "0,666666666666667";
    QTest::newRow("negative with exponent") << "-1,23456789012345E+300" << "1" << 3 << "-1,23456789012345E+300";
    QTest::newRow("words for division by zero") << "1" << "0" << 4 << "Деление на ноль";
}

void Form1Test::longResultShrinksToFit()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, chosen);
    QFETCH(QString, shown);

    Form1 form;
    fr::Label& label1 = form.label("Label1");
    auto* widget = static_cast<QLabel*>(fr::test::widgetOf(label1));
    const QRect geometry = widget->geometry();
    // Taken while the caption is still empty, as the size to compare with before and after
    // shrinking.
    const int fullSize = label1.fontPixelSize();

    form.textBox("Text1").setText(first.toStdString());
    form.textBox("Text2").setText(second.toStdString());
    option(form, chosen).click();
    form.button("Command1").click();
    QCOMPARE(QString::fromStdString(label1.caption()), shown);
    // The font must give way, not the label: its place and size stay as laid out.
    QCOMPARE(widget->geometry(), geometry);
    // Holds only for texts too large for the label at full size, so a new data row needs one as
    // well.
    QVERIFY(label1.fontPixelSize() < fullSize);

    // Whole on one line in the size it is drawn in, and one pixel larger would not fit.
    const QRect box = widget->contentsRect();
    QFont font = widget->font();
    // The size the label reports must be the one its widget draws with, or the measurements below
    // would prove nothing.
    QCOMPARE(font.pixelSize(), label1.fontPixelSize());
    QVERIFY(QFontMetrics(font).horizontalAdvance(shown) <= box.width());
    QVERIFY(QFontMetrics(font).height() <= box.height());
    // One pixel more must break the width or the height, which shows that the size chosen is the
    // largest that fits and not merely a small one.
    font.setPixelSize(font.pixelSize() + 1);
    QVERIFY(QFontMetrics(font).horizontalAdvance(shown) > box.width() || QFontMetrics(font).height() > box.height());

    // A short result afterwards is drawn in the full size again.
    form.textBox("Text1").setText("7");
    // The row's option is still chosen, and 7 / 1 and 7 * 1 both give the single digit 7.
    form.textBox("Text2").setText("1");
    form.button("Command1").click();
    QCOMPARE(label1.fontPixelSize(), fullSize);
    QCOMPARE(widget->geometry(), geometry);
}

void Form1Test::exitEnds()
{
    Form1 form;
    // Rules out a request left over from an earlier test, so the one seen below comes from this
    // click.
    QVERIFY(!fr::test::endRequested());
    form.button("Command2").click();
    QVERIFY(fr::test::endRequested());
}

// The moc include after this is needed because the Q_OBJECT class is declared in a source file,
// not a header.
FR_TEST_MAIN(Form1Test)
#include "form1_test.moc"
