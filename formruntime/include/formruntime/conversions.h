#pragma once
// Numbers and text. The one text form of a number, used by Str, plainText, Print and join:
// a whole number is its digits ("21", "-2", "0"; -0 gives "0"); any other number has up to 15
// significant digits (7 for a single), no trailing zeros, no grouping, a comma as decimal
// separator ("0,25"), and the exponent form ("1E+20", "2,5E-07") outside 0.0001 <= |x| < 1E+15.

#include <string>
#include <string_view>

namespace fr {

// A reference card, a function a line.
// clang-format off
double Val(std::string_view text);   // blanks skipped, [+-], digits with one '.' or ',', [eE[+-]digits]; rest ignored; no number 0; beyond the shown largest double ±infinity
std::string plainText(double x);     // the text form above, 15 significant digits; infinities "Infinity"/"-Infinity", NaN "NaN"
std::string plainText(float x);      // the same with 7 significant digits
std::string Str(double x);           // plainText(x)
std::string Str(float x);            // plainText(x)
double Int(double x);                // the largest whole number not above x
float Int(float x);                  // the largest whole number not above x
double Sqr(double x);                // the square root; NaN below 0
// clang-format on

// Texts and numbers joined in order; a number joins as its text form ("1_" & 5 gives "1_5").
inline std::string joinPart(std::string_view s) { return std::string(s); }
inline std::string joinPart(const char* s) { return s; }
inline std::string joinPart(double x) { return plainText(x); }
inline std::string joinPart(float x) { return plainText(x); }
inline std::string joinPart(int x) { return std::to_string(x); }
template <class... Parts>
std::string join(const Parts&... parts)
{
    return (std::string() + ... + joinPart(parts));
}

} // namespace fr
