/*
 * Turns numbers into text for log and export lines, and typed text back into numbers. Both float
 * widths go through one routine that differs only in the count of significant digits, and the
 * Format functions wrap the appending ones around a fresh string. The conversions use the charconv
 * functions, so the user's locale does not change a digit or the point.
 */
#include "base/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/HodError.h"

namespace tessary {

namespace {

// Turns "1.5e-07" into "1.5E-07" in place, from `from` on.
void UpperExponent(std::string& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] == 'e') out[i] = 'E';
}

void AppendGeneral(std::string& out, double value, int precision, bool isFloat) {
    // The sign of a negative zero is dropped here, since to_chars would write "-0".
    if (value == 0) {  // also -0
        out.push_back('0');
        return;
    }
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // With 15 digits the longest text is 22 characters, such as "-1.23456789012345e-308", so the
    // conversion cannot run out of room.
    char buf[40];
    std::to_chars_result r = isFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                                     std::chars_format::general, precision)
                                     : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                                                     precision);
    const size_t start = out.size();
    out.append(buf, r.ptr);
    UpperExponent(out, start);
}

}  // namespace

void AppendInt(std::string& out, int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string FormatInt(int64_t value) {
    std::string s;
    AppendInt(s, value);
    return s;
}

void AppendFloat(std::string& out, float value) { AppendGeneral(out, value, 7, true); }

void AppendFloat(std::string& out, float value, std::string_view decimalPoint) {
    if (decimalPoint == ".") {
        AppendFloat(out, value);
        return;
    }
    // Formatted apart from `out`, so that points already standing in the caller's text are not
    // replaced.
    std::string s;
    AppendFloat(s, value);
    for (char c : s) {
        if (c == '.')
            out += decimalPoint;
        else
            out.push_back(c);
    }
}

std::string FormatFloat(float value) {
    std::string s;
    AppendFloat(s, value);
    return s;
}

void AppendDouble(std::string& out, double value) { AppendGeneral(out, value, 15, false); }

std::string FormatDouble(double value) {
    std::string s;
    AppendDouble(s, value);
    return s;
}

double ParseOptionNumber(std::string_view text, std::string_view optionName, int64_t offset) {
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    std::string_view digits = t;
    // from_chars takes a leading "-" but no "+", so the plus is removed first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const char* end = digits.data() + digits.size();
    auto r = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // The end check refuses "12abc", where from_chars stops after 12; isfinite refuses "inf" and
    // "nan", which from_chars accepts.
    if (digits.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        throw HodError("\"" + std::string(optionName) + "\" text \"" + std::string(text) + "\" is not a number",
                       offset);
    return value;
}

// A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Floor keeps `diff` from 0 up for
// negatives too, so -2.5 has `down` -3, which is odd, and gives -2.
double RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace tessary
