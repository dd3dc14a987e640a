#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "cardfixture.h"
#include "form1.h"
#include "frtest.h"

// Ten thousand clicks in one process: memory stays flat once the first hundred have warmed the
// caches, and the sanitizer build finds no leak at exit.
class HitstandSoakTest : public QObject {
    Q_OBJECT
private slots:
    void tenThousandClicks();
};

void HitstandSoakTest::tenThousandClicks()
{
    fr::test::ScratchFolder dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeCardPictures(dir.path()));
    fr::test::resetRuntime();
    {
        Form1 form;
        form.show();
        const char* order[] = {"Command1", "Command1", "Command2", "Command1", "Command2", "Command4"};
        const long growth = fr::test::soak(10'000, [&](int i) { form.button(order[i % 6]).click(); });
        QVERIFY(fr::test::lastHandlerError().empty());
        if (!fr::test::underSanitizer())
            QVERIFY2(growth < 1024, qPrintable(QString::number(growth)));
    }
}

FR_TEST_MAIN(HitstandSoakTest)
#include "soak_test.moc"
