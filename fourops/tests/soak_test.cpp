#include <QtTest>

#include "form1.h"
#include "frtest.h"

// Ten thousand calculations over every operation, with texts that give numbers, errors and
// overflow: memory stays flat and the sanitizer build finds no leak at exit.
class FouropsSoakTest : public QObject {
    Q_OBJECT
private slots:
    void tenThousandClicks();
};

void FouropsSoakTest::tenThousandClicks()
{
    fr::test::resetRuntime();
    Form1 form;
    form.show();
    const char* texts[] = {"3", "0", "2,5", "abc", "1e308", "-7.25e-3", "", "123456789012345678"};
    const char* options[] = {"Option1", "Option2", "Option3", "Option4"};
    const long growth = fr::test::soak(10'000, [&](int i) {
        form.textBox("Text1").setText(texts[i % 8]);
        form.textBox("Text2").setText(texts[(i / 8) % 8]);
        form.optionButton(options[(i / 64) % 4]).click();
        form.button("Command1").click();
    });
    QVERIFY(fr::test::lastHandlerError().empty());
    QVERIFY(!form.label("Label1").caption().empty());
    if (!fr::test::underSanitizer())
        QVERIFY2(growth < 1024, qPrintable(QString::number(growth)));
}

FR_TEST_MAIN(FouropsSoakTest)
#include "soak_test.moc"
