/*
 * Runs the calculator: a click on Command1 reads both boxes with Val, applies the chosen operation
 * and puts the number or a message in Label1, while Command2 ends the program. The helpers decide
 * between number and message.
 */
#include "form1.h"

#include <cmath>
#include <string>

#include <formruntime/application.h>
#include <formruntime/conversions.h>

#include "form1_layout.h"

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
    : Form(Form1Layout),
      Text1(textBox("Text1")),
      Text2(textBox("Text2")),
      Option1(optionButton("Option1")),
      Option2(optionButton("Option2")),
      Option3(optionButton("Option3")),
      Option4(optionButton("Option4")),
      Label1(label("Label1")),
      Command1(button("Command1")),
      Command2(button("Command2"))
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
