/*
 * Turns numbers into text with a decimal comma, and the number at the start of a text back into a
 * double. Val first rebuilds what it accepts as a string with a decimal point, then converts that
 * in the C locale, so the process's locale affects neither direction.
 */
#include "formruntime/conversions.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace fr {
namespace {

template <class T>
std::string textForm(T x, int digits)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-Infinity" : "Infinity";
    // Catches negative zero too, which would otherwise come out as "-0".
    if (x == 0)
        return "0";
    char buf[64];
    // digits counts significant digits; larger numbers switch to an exponent, so 123456789 as a
    // float with 7 gives "1,234568E+08".
    const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
    std::string s(buf, result.ptr);
    for (char& c : s) {
        if (c == '.')
            c = ',';
        else if (c == 'e')
            c = 'E';
    }
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

double Val(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    std::string number;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    bool digits = false;
    bool separator = false;
    // Point and comma both count as the decimal separator, and a second one ends the number:
    // "1.234,5" gives 1.234.
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            number += text[i];
            digits = true;
        } else if ((text[i] == '.' || text[i] == ',') && !separator) {
            number += '.';
            separator = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        const size_t firstDigit = j;
        while (j < n && isDigit(text[j]))
            exponent += text[j++];
        // An exponent without digits is dropped, so "12e+" gives 12.
        if (j > firstDigit)
            number += exponent;
    }
    // strtod in the C locale: correctly rounded, infinities beyond the range, 0 below it.
    const double value = strtod_l(number.c_str(), nullptr, cLocale());
    if (std::isinf(value)) {
        // The shown text of the largest double rounds above it; it still means that number.
        const long double wide = strtold_l(number.c_str(), nullptr, cLocale());
        // Str shows the largest double as 1,79769313486232E+308, which strtod_l turns into
        // infinity. Up to that value the largest double is returned with its sign; beyond it
        // infinity stays.
        if (std::fabs(wide) <= 1.79769313486232E+308L)
            return std::copysign(std::numeric_limits<double>::max(), value);
    }
    return value;
}

std::string plainText(double x) { return textForm(x, 15); }
std::string plainText(float x) { return textForm(x, 7); }
std::string Str(double x) { return plainText(x); }
std::string Str(float x) { return plainText(x); }
// Rounds down, not towards zero: Int(-2.5) is -3.
double Int(double x) { return std::floor(x); }
float Int(float x) { return std::floor(x); }
double Sqr(double x) { return std::sqrt(x); }

} // namespace fr
