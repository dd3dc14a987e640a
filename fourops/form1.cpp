#include "form1.h"

#include <cmath>
#include <string>

#include <formruntime/application.h>
#include <formruntime/conversions.h>

using namespace fr;

namespace {

// The cases in which the arithmetic gives no number are shown in words instead.
constexpr const char* kDivisionByZero = "Деление на ноль";
constexpr const char* kOverflow = "Переполнение";

// Val gives an infinity for a typed number beyond the double range, so an operand counts too.
std::string resultText(double first, double second, double result)
{
    // Finite operands can still overflow: 1e308 * 10 is infinite and ends here.
    if (!std::isfinite(first) || !std::isfinite(second) || !std::isfinite(result))
        return kOverflow;
    return plainText(result);
}

std::string quotientText(double first, double second)
{
    // Tested before dividing, so 0 / 0 reports division by zero; an infinite first operand falls
    // through to the overflow message.
    if (second == 0 && std::isfinite(first))
        return kDivisionByZero;
    return resultText(first, second, first / second);
}

} // namespace

Form1::Form1()
{
    Command1.onClick = [this] { calculate(); };
    Command2.onClick = [] { End(); };
}

void Form1::calculate()
{
    const double first = Val(Text1.text());
    const double second = Val(Text2.text());
    // With no option chosen, Label1 keeps its previous caption.
    if (Option1.value())
        Label1.setCaption(resultText(first, second, first + second));
    if (Option2.value())
        Label1.setCaption(resultText(first, second, first - second));
    if (Option3.value())
        Label1.setCaption(resultText(first, second, first * second));
    if (Option4.value())
        Label1.setCaption(quotientText(first, second));
}
