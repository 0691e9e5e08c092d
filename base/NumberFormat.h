#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// Text forms of numbers in log and export lines.

// Plain decimal, "-" for negatives.
void AppendInt(std::string& out, int64_t value);
std::string FormatInt(int64_t value);

// Single precision: shortest text of at most 7 significant digits, no trailing
// zeros, exponent form for 1E+07 and above and below 1E-04 ("1.234568E+07",
// "1.5E-07"). `decimalPoint` replaces "." (the log uses the user's separator,
// the export files always ".").
void AppendFloat(std::string& out, float value);
void AppendFloat(std::string& out, float value, std::string_view decimalPoint);
std::string FormatFloat(float value);

// Double precision with 15 significant digits ("3.66666666666667").
void AppendDouble(std::string& out, double value);
std::string FormatDouble(double value);

// A number typed into an option box ("LoD to Extract", "Start With"): blanks
// around it are allowed; anything else that is not a decimal number throws
// HodError naming the option.
double ParseOptionNumber(std::string_view text, std::string_view optionName, int64_t offset);

// Round to the nearest whole number, halves to the even one.
double RoundHalfEven(double value);

}  // namespace tessary
