/*
 * Checks that generated numbers stay in [0, 1) and spread across it, and that a scripted list can
 * take their place and be withdrawn.
 */
#include <QtTest>

#include "formruntime/conversions.h"
#include "formruntime/random.h"
#include "frtest.h"

class RandomTest : public QObject {
    Q_OBJECT
private slots:
    void rndStaysBelowOne();
    void scriptReplacesGenerator();
};

void RandomTest::rndStaysBelowOne()
{
    fr::Randomize();
    float lowest = 1, highest = 0;
    for (int i = 0; i < 2'000'000; ++i) {
        const float r = fr::Rnd();
        QVERIFY(r >= 0.0f && r < 1.0f);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // Uniform numbers would fall below 1e-4 about 200 times in 2,000,000 draws, so missing an end
    // by chance is practically impossible.
    QVERIFY(lowest < 1e-4f);
    QVERIFY(highest > 0.9999f);
}

void RandomTest::scriptReplacesGenerator()
{
    fr::test::scriptRnd({0.5f, 0.0f, 0.99f});
    QCOMPARE(fr::Rnd(), 0.5f);
    QCOMPARE(fr::Rnd(), 0.0f);
    QCOMPARE(fr::Rnd(), 0.99f);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, fr::Rnd());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fr::test::scriptRnd({1.0f}));
    // An empty list ends the script and brings generated numbers back.
    fr::test::scriptRnd({});
    const float r = fr::Rnd();
    QVERIFY(r >= 0.0f && r < 1.0f);
}

FR_TEST_MAIN(RandomTest)
#include "random_test.moc"
