/*
 * Pins down how text is read as a number, at three levels of strictness. leadingNumberLength
 * measures the number at the start of a text, decimalValue converts a text that is a number from
 * end to end, and parseNumberWord also accepts white space around it and can turn a float overflow
 * into infinity. The tests are mostly tables that try one text against several target types or
 * forms. Targets preset to 99 show that a refused text leaves the variable as it was.
 */
#include "NumberWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace quarno {}
using namespace quarno;

namespace {

// Each text against every target type: "-" where the type refuses it, else
// the value it must read as.
TEST(NumberWords, ParseNumberWordTakesWholeNumbersInRange)
{
    // Expected values are kept as text, so one "-" can mark a refusal for every type. Integers are
    // compared through std::to_string, floats through std::stof.
    struct Case {
        const char* text;
        const char* asInt32;
        const char* asUint64;
        const char* asFloat;
    };
    // Integers take digits and a sign only: "1e3" is refused although its value is whole, and "-3"
    // is refused for uint64 rather than wrapped. A float takes the nearest value it can hold, so
    // 2147483647, which needs 31 bits, reads as 2147483648. Too large is refused (3.5e38), too
    // small is not (1e-50 gives 0).
    const Case cases[] = {
        {"42", "42", "42", "42"},
        {"+7", "7", "7", "7"},
        {"-3", "-3", "-", "-3"},
        {" 8\t", "8", "8", "8"},
        {"2147483647", "2147483647", "2147483647", "2147483648"},
        {"2147483648", "-", "2147483648", "2147483648"},
        {"-2147483648", "-2147483648", "-", "-2147483648"},
        {"-2147483649", "-", "-", "-2147483648"},
        {"18446744073709551615", "-", "18446744073709551615", "1.8446744e19"},
        {"99999999999999999999999999", "-", "-", "1e26"},
        {"1e3", "-", "-", "1000"},
        {"10.5", "-", "-", "10.5"},
        {".5", "-", "-", "0.5"},
        {"5.", "-", "-", "5"},
        {"-2.5E-3", "-", "-", "-0.0025"},
        {"3.4028235e38", "-", "-", "3.4028235e38"},
        {"3.5e38", "-", "-", "-"},
        {"1e-50", "-", "-", "0"},
        {"1e400", "-", "-", "-"},
        {"12abc", "-", "-", "-"},
        {"two", "-", "-", "-"},
        {"unknown", "-", "-", "-"},
        {"", "-", "-", "-"},
        {" ", "-", "-", "-"},
        {"+", "-", "-", "-"},
        {".", "-", "-", "-"},
        {"1e", "-", "-", "-"},
        {"- 5", "-", "-", "-"},
        {"++5", "-", "-", "-"},
        {"5 6", "-", "-", "-"},
        {"0x10", "-", "-", "-"},
        {"inf", "-", "-", "-"},
        {"nan", "-", "-", "-"},
        {"1,5", "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        // 99 is not an expected value of any row, so finding it afterwards means that nothing was
        // stored.
        int32_t asInt32 = 99;
        const bool int32Read = parseNumberWord(c.text, asInt32);
        EXPECT_EQ(int32Read, std::string(c.asInt32) != "-");
        EXPECT_EQ(std::to_string(asInt32), int32Read ? c.asInt32 : "99") << "refusal keeps the value";

        uint64_t asUint64 = 99;
        const bool uint64Read = parseNumberWord(c.text, asUint64);
        EXPECT_EQ(uint64Read, std::string(c.asUint64) != "-");
        EXPECT_EQ(std::to_string(asUint64), uint64Read ? c.asUint64 : "99");

        float asFloat = 99;
        const bool floatRead = parseNumberWord(c.text, asFloat);
        EXPECT_EQ(floatRead, std::string(c.asFloat) != "-");
        // The branch also keeps "-" away from std::stof, which throws when it finds no number.
        if (floatRead)
            EXPECT_EQ(asFloat, std::stof(c.asFloat));
        else
            EXPECT_EQ(asFloat, 99.0f);
    }
}

TEST(NumberWords, ParseNumberWordKeepsDoublesAndTheirRange)
{
    double value = 0;
    EXPECT_TRUE(parseNumberWord("0.1", value));
    EXPECT_EQ(value, 0.1) << "rounded once, as the decimal value's nearest double";
    EXPECT_TRUE(parseNumberWord("1e300", value));
    EXPECT_EQ(value, 1e300) << "beyond float, within double";
    EXPECT_FALSE(parseNumberWord("1e309", value));
    EXPECT_TRUE(parseNumberWord("-1e-400", value));
    EXPECT_EQ(value, 0.0);
    // Needed besides the comparison above, as -0.0 equals 0.0.
    EXPECT_TRUE(std::signbit(value));
    uint32_t small = 0;
    // 4294967296 is 2^32, one more than a uint32_t holds.
    EXPECT_FALSE(parseNumberWord("4294967296", small));
    int64_t big = 0;
    // The lowest int64_t has no positive counterpart: 9223372036854775808 alone does not fit, so
    // reading the digits as an int64_t and negating afterwards would fail here.
    EXPECT_TRUE(parseNumberWord("-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
}

// The grammar that the strict reading and the viewer's leading-number rule
// share: the longest number at the start, no white space skipped.
TEST(NumberWords, LeadingNumberLengthMeasuresEachForm)
{
    // Lengths are in characters from the start of the text; 0 means that no number begins there.
    struct Case {
        const char* text;
        std::size_t integer;
        std::size_t real;
    };
    // A point needs a digit on at least one side, so "5." measures 2 and "." 0. An exponent counts
    // only with digits of its own: "1e+" measures 1, "1E-3x" 4. In "0x10" only the first 0 is a
    // number, as there is no hexadecimal form.
    const Case cases[] = {
        {"42", 2, 2},          {"+7", 2, 2},        {"-0", 2, 2},
        {"12abc", 2, 2},       {"1.5", 1, 3},       {"5.", 1, 2},
        {"-.5", 0, 3},         {".", 0, 0},         {"+", 0, 0},
        {"+-1", 0, 0},         {"--1", 0, 0},       {" 1", 0, 0},
        {"", 0, 0},            {"1e5", 1, 3},       {"1e", 1, 1},
        {"1e+", 1, 1},         {"1E-3x", 1, 4},     {"5.e3", 1, 4},
        {".e3", 0, 0},         {"1..2", 1, 2},      {"1.2.3", 1, 3},
        {"0x10", 1, 1},        {"inf", 0, 0},       {"nan", 0, 0},
        {"1e5e5", 1, 3},       {"1,5", 1, 1},       {"00012", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(leadingNumberLength(c.text, NumberForm::Integer), c.integer);
        EXPECT_EQ(leadingNumberLength(c.text, NumberForm::Real), c.real);
    }
}

// The texts on which the strict readings of the importer, the filters, the
// utility program and the volume filters' files once disagreed: each must
// read the same whoever reads it. nullopt: refused.
TEST(NumberWords, ParseNumberWordSettlesRangeEdgesAndRounding)
{
    // Long enough that digits and exponent must be weighed together. "1", the zeros and "e-1" make
    // 1e399, beyond double as well, while "0.", the zeros and "1e401" put the 1 in decimal place
    // 401 and so make exactly 1.
    const std::string zeros(400, '0');
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        std::string text;
        std::optional<float> asFloat;
        std::optional<float> asFloatBeyondAsInfinity;
        std::optional<double> asDouble;
    };
    // Two rows sit right beside a rounding midpoint. 1.0000000596046448 lies just above 1 + 2^-24,
    // halfway between two floats, so it rounds up to 1 + 2^-23; by way of double it would land on
    // the midpoint itself and then go to the even neighbour, 1. Likewise 3.4028235677973366e38
    // lies just below the midpoint between the largest float and 2^128, so it still reads as the
    // largest float.
    const Case cases[] = {
        // Within white space: taken, whoever reads the word.
        {" 7 ", 7.0f, 7.0f, 7.0},
        {"7\v", 7.0f, 7.0f, 7.0},
        {"\xc2\xa0" "7", std::nullopt, std::nullopt, std::nullopt},
        // Up to the point where float rounds to infinity, the largest float.
        {"3.4028235e38", largest, largest, 3.4028235e38},
        {"3.40282356e38", largest, largest, 3.40282356e38},
        {"3.4028235677973366e38", largest, largest, 3.4028235677973366e38},
        {"3.4028236e38", std::nullopt, inf, 3.4028236e38},
        {"-1e39", std::nullopt, -inf, -1e39},
        {"1e400", std::nullopt, inf, std::nullopt},
        {"-1e99999999999999999999", std::nullopt, -inf, std::nullopt},
        {"1" + zeros + "e-1", std::nullopt, inf, std::nullopt},
        // Rounded once from the decimal text, not through double.
        {"1.0000000596046448", 0x1.000002p0f, 0x1.000002p0f, 1.0000000596046448},
        // Too small: the nearest value, a subnormal or a signed zero.
        {"1e-45", 0x1p-149f, 0x1p-149f, 1e-45},
        {"-1e-50", -0.0f, -0.0f, -1e-50},
        {"2.4703282292062328e-324", 0.0f, 0.0f, 0x1p-1074},
        {"-1e-400", -0.0f, -0.0f, -0.0},
        {"0." + zeros + "1", 0.0f, 0.0f, 0.0},
        {"0." + zeros + "1e401", 1.0f, 1.0f, 1.0},
        {"0e999999", 0.0f, 0.0f, 0.0},
    };
    // Tells -0.0 from 0.0, which == alone does not; several rows expect a negative zero.
    const auto same = [](auto a, auto b) {
        return a == b && std::signbit(a) == std::signbit(b);
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, as some texts are over 400 long.
        SCOPED_TRACE("text '" + c.text.substr(0, 40) + "'");
        float asFloat = 99;
        EXPECT_EQ(parseNumberWord(c.text, asFloat), c.asFloat.has_value());
        // value_or makes one check serve both outcomes: the expected value after a success, the
        // untouched 99 after a refusal.
        EXPECT_TRUE(same(asFloat, c.asFloat.value_or(99.0f))) << asFloat;
        float beyond = 99;
        // With this argument an overflow succeeds with an infinity of the number's sign: "-1e39"
        // gives -inf. Text that is no number, such as the one starting with a no-break space, is
        // still refused.
        EXPECT_EQ(parseNumberWord(c.text, beyond, BeyondRange::Infinity),
                  c.asFloatBeyondAsInfinity.has_value());
        EXPECT_TRUE(same(beyond, c.asFloatBeyondAsInfinity.value_or(99.0f))) << beyond;
        double asDouble = 99;
        EXPECT_EQ(parseNumberWord(c.text, asDouble), c.asDouble.has_value());
        EXPECT_TRUE(same(asDouble, c.asDouble.value_or(99.0))) << asDouble;
    }
}

// decimalValue takes a number as the scanner measured it: nothing around
// it, and the form of its type.
TEST(NumberWords, DecimalValueTakesOnlyAWholeNumberOfItsForm)
{
    struct Case {
        const char* text;
        std::optional<int32_t> asInt32;
        std::optional<uint32_t> asUint32;
        std::optional<double> asDouble;
    };
    // For an unsigned type the minus sign alone is enough to refuse, so "-0" fails although zero
    // would fit; a double keeps the sign. " 7" is refused here, while parseNumberWord takes it.
    // "1e" is refused because the number at its start, "1", does not reach the end of the text.
    const Case cases[] = {
        {"+5", 5, 5u, 5.0},
        {"-0", 0, std::nullopt, -0.0},
        {"4294967295", std::nullopt, 4294967295u, 4294967295.0},
        {"4294967296", std::nullopt, std::nullopt, 4294967296.0},
        {"1.5", std::nullopt, std::nullopt, 1.5},
        {"1e2", std::nullopt, std::nullopt, 100.0},
        {" 7", std::nullopt, std::nullopt, std::nullopt},
        {"7 ", std::nullopt, std::nullopt, std::nullopt},
        {"+-7", std::nullopt, std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        int32_t asInt32 = 99;
        EXPECT_EQ(decimalValue(c.text, asInt32), c.asInt32.has_value());
        EXPECT_EQ(asInt32, c.asInt32.value_or(99));
        uint32_t asUint32 = 99;
        EXPECT_EQ(decimalValue(c.text, asUint32), c.asUint32.has_value());
        EXPECT_EQ(asUint32, c.asUint32.value_or(99u));
        double asDouble = 99;
        EXPECT_EQ(decimalValue(c.text, asDouble), c.asDouble.has_value());
        EXPECT_EQ(asDouble, c.asDouble.value_or(99.0));
        // Only this check sees the sign of "-0", as the comparison above holds for either zero.
        EXPECT_EQ(std::signbit(asDouble), std::signbit(c.asDouble.value_or(99.0)));
    }
}

} // namespace
