#include "form1.h"

#include <cmath>
#include <formruntime/conversions.h>
#include <limits>

using namespace fr;

namespace {

constexpr Color kRed = 255;

// What the labels show where the arithmetic gives no number.
constexpr const char* kOverflow = "Переполнение";
constexpr const char* kNoSolution = "Нет решения";
constexpr const char* kAnyNumber = "Любое число";

bool inRange(double v) { return std::isfinite(v); }

// Narrowing to single precision keeps it a finite number (false for infinities and NaN).
bool fitsSingle(double v) { return std::abs(v) <= std::numeric_limits<float>::max(); }

} // namespace

Form1::Form1()
{
    Command1.onClick = [this] { solve(); };
    Command2.onClick = [this] { plot(); };
}

Form1::Coefficients Form1::readCoefficients() const
{
    const double CoefA = Val(Text1.text());
    const double CoefB = Val(Text2.text());
    const double CoefC = Val(Text3.text());
    return {CoefA, CoefB, CoefC};
}

void Form1::solve()
{
    Label1.setCaption("");
    Label2.setCaption("");
    const auto [CoefA, CoefB, CoefC] = readCoefficients();
    if (!inRange(CoefA) || !inRange(CoefB) || !inRange(CoefC)) {
        Label1.setCaption(kOverflow);
        return;
    }
    if (CoefA == 0) {
        solveLinear(CoefB, CoefC);
        return;
    }
    // Any product or sum that leaves the range ends as an infinity or NaN in D or in a root.
    const double D = (CoefB * CoefB) - ((4 * CoefA) * CoefC);
    if (!inRange(D)) {
        Label1.setCaption(kOverflow);
        return;
    }
    if (D < 0) {
        Label1.setCaption(kNoSolution);
        return;
    }
    const double x1 = ((-CoefB) + Sqr(D)) / (2 * CoefA);
    const double x2 = ((-CoefB) - Sqr(D)) / (2 * CoefA);
    // Both roots are formed before either is shown, so an overflow in x2 never stands beside x1.
    if (!inRange(x1) || !inRange(x2)) {
        Label1.setCaption(kOverflow);
        return;
    }
    Label1.setCaption(plainText(x1));
    Label2.setCaption(plainText(x2));
}

// A = 0 leaves B·x + C = 0.
void Form1::solveLinear(double CoefB, double CoefC)
{
    if (CoefB != 0) {
        const double x = (-CoefC) / CoefB;
        Label1.setCaption(inRange(x) ? plainText(x) : kOverflow);
    } else if (CoefC == 0) {
        Label1.setCaption(kAnyNumber);
    } else {
        Label1.setCaption(kNoSolution);
    }
}

void Form1::plot()
{
    const auto [CoefA, CoefB, CoefC] = readCoefficients();
    Picture1.Scale(-4, 10, 4, -10);
    Picture1.Line(-10, 0, 10, 0);
    for (int i = -4; i <= 4; ++i) {
        Picture1.PSet(float(i), 0);
        Picture1.Print(i);
    }
    Picture1.Line(0, 10, 0, -10);
    for (int i = -10; i <= 10; ++i) {
        Picture1.PSet(0, float(i));
        Picture1.Print(i);
    }
    // x accumulates its steps, so the points fall where repeated rounding puts them.
    double x = -4;
    while (x <= 4) {
        const double y = ((CoefA * std::pow(x, 2)) + (CoefB * x)) + CoefC;
        // A point beyond the single range could never be seen; it is left out, not an error.
        if (fitsSingle(y))
            Picture1.PSet(static_cast<float>(x), static_cast<float>(y), kRed);
        x = x + 0.01;
    }
}
