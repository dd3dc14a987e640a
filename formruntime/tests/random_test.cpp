#include <QtTest>
#include <array>

#include "formruntime/conversions.h"
#include "formruntime/random.h"
#include "frtest.h"

class RandomTest : public QObject {
    Q_OBJECT
private slots:
    void rndStaysBelowOne();
    void cardValuesAreEven();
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
        // The card draw in single precision never reaches 14.
        QVERIFY(fr::Int(r * 12.0f) + 2.0f <= 13.0f);
    }
    QVERIFY(lowest < 1e-4f);
    QVERIFY(highest > 0.9999f);
}

void RandomTest::cardValuesAreEven()
{
    fr::Randomize();
    constexpr int draws = 1'200'000;
    std::array<int, 14> counts{};
    for (int i = 0; i < draws; ++i) {
        const int card = static_cast<int>(fr::Int(fr::Rnd() * 12.0f) + 2.0f);
        QVERIFY(card >= 2 && card <= 13);
        ++counts[card];
    }
    // Each value is expected 100,000 times; 1.5 % is more than 4 standard deviations.
    for (int card = 2; card <= 13; ++card)
        QVERIFY2(std::abs(counts[card] - draws / 12) < draws / 12 * 0.015, qPrintable(QString::number(card)));
}

void RandomTest::scriptReplacesGenerator()
{
    fr::test::scriptRnd({0.5f, fr::test::rndForCard(13), fr::test::rndForCard(2)});
    QCOMPARE(fr::Rnd(), 0.5f);
    QCOMPARE(fr::Int(fr::Rnd() * 12.0f) + 2.0f, 13.0f);
    QCOMPARE(fr::Int(fr::Rnd() * 12.0f) + 2.0f, 2.0f);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, fr::Rnd());
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fr::test::scriptRnd({1.0f}));
    fr::test::scriptRnd({});
    const float r = fr::Rnd();
    QVERIFY(r >= 0.0f && r < 1.0f);
}

FR_TEST_MAIN(RandomTest)
#include "random_test.moc"
