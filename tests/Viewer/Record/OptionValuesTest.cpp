// The viewer's number rule, and numbers read one after another from a text.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "Record/OptionValues.h"

namespace quarno {}
using namespace quarno;

namespace {

// Reads each text three times, into an int, a float and a double, and turns every outcome into a
// word, so that one table can state all three results side by side.
TEST(OptionNumbers, LeadingNumber)
{
    // The field after the read, as %g writes it; "keep": left at its start
    // value (41, 41.5, 41.5f); "out": refused as beyond the type's range.
    struct Case {
        std::string text;
        std::string integer, single, real;
    };
    // Text that is empty or only blanks leaves the field alone, while text that holds something
    // other than a number stores 0. An int read ends at the point or the exponent, so "1e3" gives
    // 1 there and 1000 in the other two. Too large is refused, but too small is stored as zero
    // with its sign: "1e-50" is 0 as a float and "-1e-400" is -0 in both.
    const std::vector<Case> cases = {
        {"3.7", "3", "3.7", "3.7"},
        {" \t5", "5", "5", "5"},
        {"12abc", "12", "12", "12"},
        {"abc", "0", "0", "0"},
        {"1e3", "1", "1000", "1000"},
        {"-2", "-2", "-2", "-2"},
        {"+4", "4", "4", "4"},
        {".5", "0", "0.5", "0.5"},
        {"-.5", "0", "-0.5", "-0.5"},
        {"5.", "5", "5", "5"},
        {"", "keep", "keep", "keep"},
        {" \t\r\n", "keep", "keep", "keep"},
        {"nan", "0", "0", "0"},
        {"inf", "0", "0", "0"},
        {"-infinity", "0", "0", "0"},
        {"0x10", "0", "0", "0"},
        {"1e", "1", "1", "1"},
        {"2e+", "2", "2", "2"},
        {"1.5e-3x", "1", "0.0015", "0.0015"},
        {"- 5", "0", "0", "0"},
        {"--5", "0", "0", "0"},
        {"2147483647", "2147483647", "2.14748e+09", "2.14748e+09"},
        {"-2147483648", "-2147483648", "-2.14748e+09", "-2.14748e+09"},
        {"2147483648", "out", "2.14748e+09", "2.14748e+09"},
        {"-2147483649", "out", "-2.14748e+09", "-2.14748e+09"},
        {"000000000000000000000000000007", "7", "7", "7"},
        {"99999999999999999999", "out", "1e+20", "1e+20"},
        {"3.4028234e38", "3", "3.40282e+38", "3.40282e+38"},
        {"3.5e38", "3", "out", "3.5e+38"},
        {"-1e39", "-1", "out", "-1e+39"},
        {"1e309", "1", "out", "out"},
        {"1e99999999999999999999", "1", "out", "out"},
        {"1e-50", "1", "0", "1e-50"},
        {"1e-400", "1", "0", "0"},
        {"-1e-400", "-1", "-0", "-0"},
        {"0e999999", "0", "0", "0"},
        {"0.000000000000000000000000000000000000000000000000000001e400", "0", "out", "out"},
    };
    const auto text = [](NumberRead read, auto value, auto start) -> std::string {
        if (read == NumberRead::OutOfRange) {
            // This check does not end the test on failure: the lambda returns a string, and
            // gtest's fatal ASSERT macros work only in functions returning void.
            EXPECT_EQ(value, start) << "a refused number changed the field";
            return "out";
        }
        // "changed" stands in no row of the table, so a field written despite a Nothing result
        // fails the comparison.
        if (read == NumberRead::Nothing)
            return value == start ? "keep" : "changed";
        if constexpr (std::is_integral_v<decltype(value)>)
            return std::to_string(value);
        char buffer[32];
        // %g keeps six significant digits, so 2147483647 and 2147483648 both print as 2.14748e+09;
        // only the int column tells such neighbours apart.
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
        return buffer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 41 or 41.5 as a number, so a field left alone cannot be mistaken for one
        // that was written.
        int integer = 41;
        float single = 41.5f;
        double real = 41.5;
        const NumberRead integerRead = readLeadingNumber(c.text, integer);
        const NumberRead singleRead = readLeadingNumber(c.text, single);
        const NumberRead realRead = readLeadingNumber(c.text, real);
        EXPECT_EQ(text(integerRead, integer, 41), c.integer);
        EXPECT_EQ(text(singleRead, single, 41.5f), c.single);
        EXPECT_EQ(text(realRead, real, 41.5), c.real);
    }
}

// A float is read from its decimal text directly, not through a double.
TEST(OptionNumbers, FloatRoundsOnce)
{
    float value = 0;
    readLeadingNumber("0.1", value);
    EXPECT_EQ(value, 0.1f);
    // 16777217 is 2^24 + 1, midway between the floats 16777216 and 16777218. The tie goes to the
    // even one, 16777216; a value that merely lacks an exact float is rounded, not refused.
    readLeadingNumber("16777217", value);
    EXPECT_EQ(value, 16777216.0f);
}

TEST(OptionNumbers, Sequence)
{
    using Step = NumberSequence::Step;
    struct Case {
        std::string text;
        std::vector<Step> steps;
        std::vector<double> values; // start 9, 9, 9
    };
    // A word that is no number is still Stored, as 0, and the calls after it report Stopped: "a 5
    // 6" never reaches its 5. A number out of range is Stopped at once and keeps the 9. Numbers
    // need no blank between them, so "1-2" gives 1 and -2.
    const std::vector<Case> cases = {
        {"1 2 3", {Step::Stored, Step::Stored, Step::Stored}, {1, 2, 3}},
        {"1 2", {Step::Stored, Step::Stored, Step::UsedUp}, {1, 2, 9}},
        {"", {Step::UsedUp, Step::UsedUp, Step::UsedUp}, {9, 9, 9}},
        {"a 5 6", {Step::Stored, Step::Stopped, Step::Stopped}, {0, 9, 9}},
        {"1 b 6", {Step::Stored, Step::Stored, Step::Stopped}, {1, 0, 9}},
        {"1e400 5 6", {Step::Stopped, Step::Stopped, Step::Stopped}, {9, 9, 9}},
        {"4 1e400 6", {Step::Stored, Step::Stopped, Step::Stopped}, {4, 9, 9}},
        {"1-2", {Step::Stored, Step::Stored, Step::UsedUp}, {1, -2, 9}},
        {"  7\t8\r\n", {Step::Stored, Step::Stored, Step::UsedUp}, {7, 8, 9}},
        {"1 2 3 4", {Step::Stored, Step::Stored, Step::Stored}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NumberSequence numbers(c.text);
        std::vector<double> values = {9, 9, 9};
        // All three calls are made even after the end, because UsedUp and Stopped must repeat on
        // later calls and leave the remaining fields at 9.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(numbers.next(values[i]), c.steps[i]) << i;
        EXPECT_EQ(values, c.values);
    }
    // An int read stops at a decimal point; what follows is no number.
    NumberSequence integers("1.5 2");
    int first = 9, second = 9, third = 9;
    EXPECT_EQ(integers.next(first), NumberSequence::Step::Stored);
    // The first read took the 1 and left ".5 2". An int read finds no digit before the point, so
    // it stores 0, and the 2 is never reached.
    EXPECT_EQ(integers.next(second), NumberSequence::Step::Stored);
    EXPECT_EQ(integers.next(third), NumberSequence::Step::Stopped);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 9);
}

} // namespace
