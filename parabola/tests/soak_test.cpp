#include <QtTest>

#include "form1.h"
#include "frtest.h"

// Ten thousand clicks of both buttons with changing coefficients: memory stays flat, since every
// plot goes into the one retained image, and the sanitizer build finds no leak at exit.
class ParabolaSoakTest : public QObject {
    Q_OBJECT
private slots:
    void tenThousandClicks();
};

void ParabolaSoakTest::tenThousandClicks()
{
    fr::test::resetRuntime();
    Form1 form;
    form.show();
    const char* coefficients[][3] = {{"1", "-3", "2"}, {"0", "1", "0"}, {"-1", "0", "20"}, {"", "", ""}, {"1e308", "1e308", "x"}};
    const long growth = fr::test::soak(10'000, [&](int i) {
        const auto& c = coefficients[(i / 2) % 5];
        form.textBox("Text1").setText(c[0]);
        form.textBox("Text2").setText(c[1]);
        form.textBox("Text3").setText(c[2]);
        form.button(i % 2 ? "Command2" : "Command1").click();
    });
    QVERIFY(fr::test::lastHandlerError().empty());
    if (!fr::test::underSanitizer())
        QVERIFY2(growth < 1024, qPrintable(QString::number(growth)));
}

FR_TEST_MAIN(ParabolaSoakTest)
#include "soak_test.moc"
