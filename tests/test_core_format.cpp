/*
 * Checks how numbers become text for the log and the exports, how option texts become numbers, and
 * how halves are rounded. The functions are called directly with fixed values, without any file.
 * One test changes the locale of the whole process and puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "base/HodError.h"
#include "base/NumberFormat.h"

namespace tessary {
namespace {

// Seven significant digits decide the form: 9999999 still fits and stays plain, 12345678 needs
// eight and becomes 1.234568E+07. Negative zero loses its sign.
TEST(NumberFormat, FloatsTakeTheShortestFormOfSevenDigits) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},          {-2.0f, "-2"},          {12345678.0f, "1.234568E+07"},
        {1.5e-7f, "1.5E-07"},   {-0.25f, "-0.25"},      {1.0f, "1"},
        {-3.0f, "-3"},          {0.1f, "0.1"},          {1234567.0f, "1234567"},
        {9999999.0f, "9999999"}, {10000000.0f, "1E+07"}, {0.0f, "0"},
        {-0.0f, "0"},           {1.0f / 3.0f, "0.3333333"}, {0.0001f, "0.0001"},
        {3.4028235e38f, "3.402823E+38"}, {123.456f, "123.456"}, {-1e-30f, "-1E-30"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.text;
}

TEST(NumberFormat, ExportFormIgnoresTheLocale) {
    // A decimal comma locale must not change the export text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed, because the text behind the returned pointer may change with the next
    // setlocale call.
    const std::string saved = old ? old : "C";
    // The German locale may not be installed; the check then runs under "C".
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(FormatFloat(0.5f), "0.5");
    std::setlocale(LC_NUMERIC, saved.c_str());

    std::string log;
    AppendFloat(log, -0.25f, ",");
    EXPECT_EQ(log, "-0,25");  // the log takes the user's separator when asked to
}

TEST(NumberFormat, IntegersAndDoubles) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(-32768), "-32768");
    EXPECT_EQ(FormatInt(std::numeric_limits<int32_t>::min()), "-2147483648");
    // Doubles keep 15 significant digits, so the last one here is rounded up to 7.
    EXPECT_EQ(FormatDouble(11.0 / 3.0), "3.66666666666667");
    EXPECT_EQ(FormatDouble(4.0), "4");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
}

TEST(NumberFormat, OptionTextsAreNumbersOrErrors) {
    EXPECT_EQ(ParseOptionNumber("0", "LoD to Extract", 0), 0.0);
    EXPECT_EQ(ParseOptionNumber("0.0", "LoD to Extract", 0), 0.0);
    EXPECT_EQ(ParseOptionNumber(" 2 ", "LoD to Extract", 0), 2.0);
    EXPECT_EQ(ParseOptionNumber("-1", "Start With", 0), -1.0);
    EXPECT_EQ(ParseOptionNumber("0.5", "Start With", 0), 0.5);
    // "nan" and "inf" are refused although the C library's number parsers accept them.
    for (const char* bad : {"", "abc", "1x", "--1", "nan", "inf"}) {
        try {
            ParseOptionNumber(bad, "LoD to Extract", 77);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const HodError& e) {
            // The third argument comes back as the error's offset.
            EXPECT_EQ(e.offset(), 77);
            EXPECT_NE(std::string(e.what()).find("\"LoD to Extract\""), std::string::npos);
        }
    }
}

TEST(NumberFormat, HalvesRoundToEven) {
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(3.5), 4.0);
    // The result may be negative zero, which compares equal to 0.0.
    EXPECT_EQ(RoundHalfEven(-0.5), 0.0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2.0);
    EXPECT_EQ(RoundHalfEven(2.4999), 2.0);
    EXPECT_EQ(RoundHalfEven(0.5000001), 1.0);
}

}  // namespace
}  // namespace tessary
