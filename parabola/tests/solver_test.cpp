/*
 * Drives the form as a user would and checks what its two labels show for quadratic, linear and
 * degenerate equations. The table rows feed one routine, which may click once with other
 * coefficients first, so that text left over from an earlier answer is noticed. It then types the
 * row's own coefficients, clicks again and compares both labels. Each test function builds its own
 * form, so no window state passes from row to row. Two more tests cover the accessible names and
 * the focus order.
 */
#include <frtest.h>

#include "form1.h"

// "Решить" through the window: coefficients typed, the button clicked, the two labels read.
class SolverTest : public QObject {
    Q_OBJECT

private:
    // Needs at least three texts, in the order A, B, C, since they are indexed without a length
    // check.
    static void type(Form1& form, const QStringList& texts)
    {
        form.textBox("Text1").setText(texts[0].toStdString());
        form.textBox("Text2").setText(texts[1].toStdString());
        form.textBox("Text3").setText(texts[2].toStdString());
    }

private slots:
    void solve_data()
    {
        QTest::addColumn<QStringList>("earlier"); // coefficients of a click before, if any
        QTest::addColumn<QStringList>("coefficients");
        QTest::addColumn<QString>("x1");
        QTest::addColumn<QString>("x2");
        // An empty list makes solve() skip the earlier click.
        const QStringList none;

        QTest::newRow("two roots, x1 the larger") << none << QStringList{"1", "-3", "2"} << "2" << "1";
        QTest::newRow("double root") << none << QStringList{"1", "2", "1"} << "-1" << "-1";
        // x1 takes the plus sign before the root: D = 16, so (0 + 4) / -2 = -2 comes first and (0
        // - 4) / -2 = 2 second.
        QTest::newRow("A < 0: x1 the smaller") << none << QStringList{"-1", "0", "4"} << "-2" << "2";
        QTest::newRow("fractional root") << none << QStringList{"2", "-1", "-1"} << "1" << "-0,5";
        QTest::newRow("negative discriminant") << none << QStringList{"1", "0", "1"} << "Нет решения" << "";
        QTest::newRow("roots replace the message") << QStringList{"1", "0", "1"} << QStringList{"1", "-3", "2"} << "2" << "1";
        QTest::newRow("message replaces the roots") << QStringList{"1", "-3", "2"} << QStringList{"1", "0", "1"} << "Нет решения" << "";
        // Read as 3, 0 and -12: D = 144, and ±12 / 6 gives 2 and -2.
        QTest::newRow("leading number, letters alone") << none << QStringList{"3руб", "abc", "-12"} << "2" << "-2";
        QTest::newRow("decimal comma and point") << none << QStringList{"0,5", "-1.5", "1"} << "2" << "1";

        QTest::newRow("A = 0: one root") << none << QStringList{"0", "2", "-3"} << "1,5" << "";
        // The earlier click leaves "1" in Label2, which a single root must clear.
        QTest::newRow("A = 0 after two roots") << QStringList{"1", "-3", "2"} << QStringList{"0", "-4", "0"} << "0" << "";
        QTest::newRow("all empty: any number") << none << QStringList{"", "", ""} << "Любое число" << "";
        QTest::newRow("A = B = 0, C not 0") << none << QStringList{"0", "0", "5"} << "Нет решения" << "";

        QTest::newRow("coefficient beyond double") << none << QStringList{"1e400", "1", "1"} << "Переполнение" << "";
        QTest::newRow("B·B leaves the range") << none << QStringList{"1", "1e200", "1"} << "Переполнение" << "";
        QTest::newRow("4·A leaves the range") << none << QStringList{"1e308", "1", "0"} << "Переполнение" << "";
        // D = 1e20, so x1 would be 0, but x2 = -2e10 / 2e-300 is beyond a double. The finite root
        // must not appear alone, nor the earlier 2 and 1 remain.
        QTest::newRow("one root leaves the range") << QStringList{"1", "-3", "2"} << QStringList{"1e-300", "1e10", "0"} << "Переполнение" << "";
        QTest::newRow("linear root leaves the range") << none << QStringList{"0", "1e-300", "1e300"} << "Переполнение" << "";
        // 4·A·C is -4e300, still a double; the root of D is 2e150, divided by 2e150.
        QTest::newRow("large but in range") << none << QStringList{"1e150", "0", "-1e150"} << "1" << "-1";
    }

    void solve()
    {
        QFETCH(QStringList, earlier);
        QFETCH(QStringList, coefficients);
        QFETCH(QString, x1);
        QFETCH(QString, x2);
        Form1 form;
        if (!earlier.isEmpty()) {
            type(form, earlier);
            form.button("Command1").click();
        }
        type(form, coefficients);
        form.button("Command1").click();

        QCOMPARE(QString::fromStdString(form.label("Label1").caption()), x1);
        QCOMPARE(QString::fromStdString(form.label("Label2").caption()), x2);
        QCOMPARE(QString::fromStdString(fr::test::lastHandlerError()), QString());
        // Solving must leave the typed text as it was, even "3руб" or an empty box.
        QCOMPARE(QString::fromStdString(form.textBox("Text1").text()), coefficients[0]);
        QCOMPARE(QString::fromStdString(form.textBox("Text2").text()), coefficients[1]);
        QCOMPARE(QString::fromStdString(form.textBox("Text3").text()), coefficients[2]);
    }

    // Each coefficient's box is named by the label above it (the last letters Cyrillic).
    void textBoxesAreNamedByTheLabelsAboveThem()
    {
        Form1 form;
        QCOMPARE(fr::test::accessibleNameOf(form.textBox("Text1")), QString("Коэффициент А"));
        QCOMPARE(fr::test::accessibleNameOf(form.textBox("Text2")), QString("Коэффициент В"));
        QCOMPARE(fr::test::accessibleNameOf(form.textBox("Text3")), QString("Коэффициент С"));
    }

    // The window opens empty with the focus in Text1; Tab then follows the table's order.
    void opensEmptyWithTabOrder()
    {
        Form1 form;
        form.show();
        QWidget* window = fr::test::windowOf(form);
        // Focus is read below, and focusWidget() is null while no widget has it.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(form.label("Label1").caption(), std::string());
        QCOMPARE(form.label("Label2").caption(), std::string());
        QStringList visited;
        // The name is noted before Tab is pressed, so six rounds record six stops and the last Tab
        // must wrap round to Text1.
        for (int i = 0; i < 6; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, (QStringList{"Text1", "Text2", "Text3", "Command1", "Picture1", "Command2"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Text1"));
    }
};

FR_TEST_MAIN(SolverTest)
#include "solver_test.moc"
