/*
 * Checks that numbers turn into text and back as the forms show and read them: a decimal comma on
 * output, comma or point on input, and exponents for very large and small values. The tables feed
 * plainText() and Str() in one direction and Val() in the other, and a round trip then joins the
 * two. The remaining tests cover single precision, overflow, joining text with numbers, and the
 * rounding and square root functions. No state is shared, so the tests can run in any order.
 */
#include <QtTest>
#include <cmath>
#include <limits>

#include "formruntime/conversions.h"
#include "frtest.h"

class ConversionsTest : public QObject {
    Q_OBJECT
private slots:
    void textForm_data();
    void textForm();
    void singleTextForm();
    void val_data();
    void val();
    void valOverflowGivesInfinity();
    void roundTrip();
    void joinAndInt();
};

void ConversionsTest::textForm_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 21.0 << "21";
    QTest::newRow("negative whole") << -2.0 << "-2";
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero must not show.
    QTest::newRow("minus zero") << -0.0 << "0";
    QTest::newRow("quarter") << 0.25 << "0,25";
    QTest::newRow("minus half") << -0.5 << "-0,5";
    // The double nearest to this sum is 0.30000000000000004; at 15 significant digits the tail
    // rounds away and the trailing zeros go.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0,3";
    QTest::newRow("a third") << 1.0 / 3.0 << "0,333333333333333";
    QTest::newRow("large whole") << 123456789012345.0 << "123456789012345";
    // Fifteen digits are the most a whole number shows in full, as the row above has; this one
    // would need sixteen.
    QTest::newRow("1E+15 leaves the plain form") << 1e15 << "1E+15";
    QTest::newRow("1E+20") << 1e20 << "1E+20";
    QTest::newRow("smallest plain") << 0.0001 << "0,0001";
    QTest::newRow("2,5E-07") << 2.5e-7 << "2,5E-07";
    QTest::newRow("-1,5E-05") << -1.5e-5 << "-1,5E-05";
    QTest::newRow("no trailing zeros") << 2.5000 << "2,5";
    QTest::newRow("max double") << std::numeric_limits<double>::max() << "1,79769313486232E+308";
}

void ConversionsTest::textForm()
{
    QFETCH(double, x);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(fr::plainText(x)), text);
    // For a double, Str() must agree with plainText() on every row.
    QCOMPARE(QString::fromStdString(fr::Str(x)), text);
}

void ConversionsTest::singleTextForm()
{
    // Single-precision values show their own 7 digits, not the binary noise beyond them.
    QCOMPARE(fr::Str(0.1f), std::string("0,1"));
    QCOMPARE(fr::Str(21.0f), std::string("21"));
    QCOMPARE(fr::Str(-0.0f), std::string("0"));
    // Seven digits here, against fifteen for a double: the overload for float has to be chosen,
    // not a widening to double.
    QCOMPARE(fr::Str(1.0f / 3.0f), std::string("0,3333333"));
}

void ConversionsTest::val_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("digits") << "42" << 42.0;
    QTest::newRow("leading blanks") << "   7" << 7.0;
    QTest::newRow("sign") << "-3" << -3.0;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("point") << "2.5" << 2.5;
    QTest::newRow("comma") << "2,5" << 2.5;
    QTest::newRow("shown result typed back") << "0,333333333333333" << 0.333333333333333;
    // Only the first separator counts as the decimal one; reading stops at the second and keeps
    // 1.2.
    QTest::newRow("second separator ends it") << "1.2.3" << 1.2;
    QTest::newRow("number then letters") << "3abc" << 3.0;
    QTest::newRow("leading separator") << ".5" << 0.5;
    QTest::newRow("exponent") << "1E+20" << 1e20;
    QTest::newRow("small exponent") << "2,5E-07" << 2.5e-7;
    QTest::newRow("lower-case exponent") << "3e2" << 300.0;
    // An exponent needs at least one digit; without one the number ends before the e.
    QTest::newRow("e without digits ignored") << "3e" << 3.0;
    QTest::newRow("e then letters ignored") << "3ex" << 3.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("separator alone") << "," << 0.0;
    QTest::newRow("blank inside ends it") << "1 000" << 1.0;
    // Too small for a double, so it becomes zero, unlike overflow, which gives infinity.
    QTest::newRow("underflow") << "1e-400" << 0.0;
    QTest::newRow("Cyrillic after the number") << "12 рублей" << 12.0;
}

void ConversionsTest::val()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE allows doubles a tiny relative difference, so the last bits are not pinned here.
    QCOMPARE(fr::Val(text.toStdString()), value);
}

void ConversionsTest::valOverflowGivesInfinity()
{
    QVERIFY(std::isinf(fr::Val("1e400")) && fr::Val("1e400") > 0);
    QVERIFY(std::isinf(fr::Val("-1e400")) && fr::Val("-1e400") < 0);
    // Overflow without an exponent: 400 nines are close to 1E+400, beyond the largest double,
    // about 1.8E+308.
    QVERIFY(std::isinf(fr::Val(std::string(400, '9'))));
}

void ConversionsTest::roundTrip()
{
    // What a caption shows can be typed back and gives the number to 15 significant digits.
    for (double x : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 0.1 + 0.2, 1.0 / 3.0, -2.5e-7, 6.02214076e23, 123456.789, -1e-300, 4.9e-324}) {
        const double back = fr::Val(fr::plainText(x));
        // Fifteen digits are off by at most 5e-15 of the value, within the 1e-14 allowed. For
        // 4.9e-324 the allowance underflows to 0, so that one must come back exactly.
        QVERIFY2(std::abs(back - x) <= std::abs(x) * 1e-14, fr::plainText(x).c_str());
    }
}

void ConversionsTest::joinAndInt()
{
    QCOMPARE(fr::join("карты\\1_", 13.0f, ".bmp"), std::string("карты\\1_13.bmp"));
    QCOMPARE(fr::join("a", 2, "b", 0.5), std::string("a2b0,5"));
    QCOMPARE(fr::Int(2.7), 2.0);
    // Rounds down and not towards zero, so -2.5 gives -3.
    QCOMPARE(fr::Int(-2.5), -3.0);
    QCOMPARE(fr::Int(11.999999f), 11.0f);
    QCOMPARE(fr::Sqr(16.0), 4.0);
    // NaN compares unequal to itself, so QCOMARE with a NaN is no use and isnan() is asked.
    QVERIFY(std::isnan(fr::Sqr(-1.0)));
}

FR_TEST_MAIN(ConversionsTest)
#include "conversions_test.moc"
