#include <QDir>
#include <QtTest>

#include "form1.h"
#include "frtest.h"

// Ten thousand theme choices, each reading its three pictures again: memory stays flat, since
// each frame holds only its frame-sized picture, and the sanitizer build finds no leak at exit.
class WildlifeSoakTest : public QObject {
    Q_OBJECT
private slots:
    void tenThousandChoices();
};

void WildlifeSoakTest::tenThousandChoices()
{
    fr::test::ScratchFolder dir;
    QVERIFY(dir.isValid());
    for (std::size_t row = 0; row < Themes.size(); ++row) {
        const QString folder = QString::fromUtf8(themeFolder(row));
        QVERIFY(QDir(dir.path()).mkpath(QString("фото/") + folder));
        for (int n = 1; n <= 3; ++n) {
            QImage photo(64, 48, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(n * 90, 200, 200));
            QVERIFY(photo.save(dir.filePath(QString("фото/%1/%2.jpg").arg(folder).arg(n)), "JPEG"));
        }
    }
    fr::test::resetRuntime();
    {
        Form1 form;
        form.show();
        fr::ListBox& list = form.listBox("List1");
        const long growth = fr::test::soak(10'000, [&](int i) { list.setListIndex(i % 4); });
        QVERIFY(fr::test::lastHandlerError().empty());
        QCOMPARE(form.label("Label3").caption(), std::string(Themes[3].name));
        if (!fr::test::underSanitizer())
            QVERIFY2(growth < 1024, qPrintable(QString::number(growth)));
    }
}

FR_TEST_MAIN(WildlifeSoakTest)
#include "soak_test.moc"
