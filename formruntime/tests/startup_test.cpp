// A program started in a locale without a UTF-8 character set, as a fresh machine's shell or a
// desktop entry may start it (no LANG, LANG=C): it says nothing of that, takes C.UTF-8 for the
// character type and keeps the user's language and formats. Each start is a fresh process
// (runtime_localeview), as Qt reads the locale once a process.

#include <QProcess>
#include <QtTest>
#include <clocale>

#include "frtest.h"

namespace {

// What the C library makes of a locale's name here ("C" for one not installed).
QString installedAs(const char* name)
{
    locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
    if (!l)
        return QStringLiteral("C");
    freelocale(l);
    return QString::fromLatin1(name);
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void localeIsTheUsersButForTheCharacterType_data();
    void localeIsTheUsersButForTheCharacterType();
};

void StartupTest::localeIsTheUsersButForTheCharacterType_data()
{
    QTest::addColumn<QStringList>("locale"); // the user's locale variables, and none else
    QTest::addColumn<QString>("numeric");
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("qtLocale"); // Qt's system locale: the language and formats Qt reads
    const QString koi8 = installedAs("ru_RU.KOI8-R");
    QTest::newRow("no locale at all") << QStringList{} << "C" << "C" << "C";
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << "C" << "C" << "C";
    QTest::newRow("numbers of their own") << QStringList{"LANG=C", "LC_NUMERIC=C.UTF-8"} << "C.UTF-8" << "C" << "C";
    QTest::newRow("LC_ALL over the rest") << QStringList{"LC_ALL=C", "LC_NUMERIC=C.UTF-8", "LANG=C.UTF-8"} << "C" << "C" << "C";
    QTest::newRow("LC_ALL of another character set")
        << QStringList{"LC_ALL=ru_RU.KOI8-R", "LANG=C"} << koi8 << koi8 << "ru_RU";
    QTest::newRow("a UTF-8 locale, left as it is") << QStringList{"LANG=C.UTF-8"} << "C.UTF-8" << "C.UTF-8" << "C";
}

void StartupTest::localeIsTheUsersButForTheCharacterType()
{
    QFETCH(QStringList, locale);
    QFETCH(QString, numeric);
    QFETCH(QString, messages);
    QFETCH(QString, qtLocale);
    fr::test::ScratchFolder scratch;
    QVERIFY(scratch.isValid());
    QVERIFY(QDir(scratch.path()).mkdir("run"));
    QVERIFY(QFile::setPermissions(scratch.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The locale and nothing else of the test's environment: a home and runtime folder of the
    // scratch folder's, the platform the test sets, and the sanitizers' options.
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", scratch.path());
    env.insert("XDG_RUNTIME_DIR", scratch.filePath("run"));
    for (const char* kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(kept))
            env.insert(kept, qEnvironmentVariable(kept));
    }
    for (const QString& variable : locale)
        env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(FR_LOCALE_VIEW, {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
    QMap<QString, QString> seen;
    for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        seen[line.section('=', 0, 0)] = line.section('=', 1);
    QCOMPARE(seen.value("CODESET"), QString("UTF-8"));
    QCOMPARE(seen.value("LC_CTYPE"), QString("C.UTF-8"));
    QCOMPARE(seen.value("LC_NUMERIC"), numeric);
    QCOMPARE(seen.value("LC_MESSAGES"), messages);
    QCOMPARE(seen.value("QLocale"), qtLocale);
}

FR_TEST_MAIN(StartupTest)
#include "startup_test.moc"
