/*
 * Checks the conversion of milliarcseconds, degrees and sexagesimal texts to radians, for single
 * values and for arrays. The expected values are computed in the tests themselves, mostly from
 * small helpers that turn decimal hours or degrees into radians. The scalar forms are checked
 * first; the array tests then compare against them or against the same helpers. The float arrays
 * get a test of their own, because the point at which a value is rounded to float32 changes the
 * result.
 */
#include "AngleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quarno {}
using namespace quarno;

namespace {

const double kPi = 3.14159265358979323846;
// Written out as a literal instead of computed from kPi, since the exact comparisons below depend
// on its last bit.
const double kDegToRad = 0.017453292519943295;

// A full turn is 24 hours, so 12 hours give pi and 6.5 hours give 6.5 / 24 of a turn.
double hoursToRad(double hours) { return hours / 24.0 * 2.0 * kPi; }
double degreesToRad(double degrees) { return degrees / 180.0 * kPi; }

TEST(AngleConversion, ScalarUnits)
{
    // 3600000 milliarcseconds are 3600 arcseconds, which is one degree; the -1000 of the next
    // check is one arcsecond below zero.
    EXPECT_DOUBLE_EQ(masToRad(3600000.0), kPi / 180.0);
    EXPECT_DOUBLE_EQ(masToRad(-1000.0), -kPi / 180.0 / 3600.0);
    EXPECT_DOUBLE_EQ(degToRad(180.0), kPi);
    EXPECT_DOUBLE_EQ(degToRad(-90.0), -kPi / 2.0);
    EXPECT_EQ(masToRad(0.0), 0.0);
    EXPECT_EQ(degToRad(0.0), 0.0);
    // Divisions first, then the factor, in that order.
    EXPECT_EQ(masToRad(1.37), 1.37 / 1000.0 / 3600.0 * kDegToRad);
}

struct TextCase {
    const char* name;
    const char* text;
    double expected; // radians
};

TEST(AngleConversion, HmsToRadReadsUpToThreeFields)
{
    // Fields are separated by white space and missing ones count as 0. Hours take no special sign
    // treatment: "-1 30 0" is -1 + 0.5 = -0.5 hours, unlike the degrees in the next test. A colon
    // is not a separator, so "12:30:45" stops after the 12.
    const TextCase cases[] = {
        {"noon", "12 00 00", kPi},
        {"hours and minutes", "6 30 0", hoursToRad(6.5)},
        {"fractional seconds", "23 59 59.5", hoursToRad(23 + 59 / 60.0 + 59.5 / 3600.0)},
        {"hours only", "12", kPi},
        {"colon ends the reading", "12:30:45", kPi},
        {"no sign carried to minutes", "-1 30 0", hoursToRad(-0.5)},
        {"empty", "", 0.0},
        {"unreadable", "abc", 0.0},
        {"fractional fields", "1.5 0.5 30", hoursToRad(1.5 + 1 / 60.0)},
        {"exponent and sign", "1.2e1 +3e1", hoursToRad(12.5)},
        {"any whitespace separates", " \t12\n30 \t 0 ", hoursToRad(12.5)},
        // The first unreadable field stops the reading: the 45 after it is not seen.
        {"later fields stay zero", "12 x 45", kPi},
        {"extra fields ignored", "1 2 3 4", hoursToRad(1 + 2 / 60.0 + 3 / 3600.0)},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(hmsToRad(c.text), c.expected);
    }
}

TEST(AngleConversion, DmsToRadTakesTheSignFromTheDegrees)
{
    // With negative degrees the minutes and seconds are subtracted: "-10 30 36" is -(10 + 0.5 +
    // 0.01) = -10.51. Fractions are kept in the degrees, so "-0.5 30" is -(0.5 + 0.5) = -1.
    const TextCase cases[] = {
        {"positive", "30 15 00", degreesToRad(30.25)},
        {"negative", "-30 15 00", degreesToRad(-30.25)},
        {"negative with seconds", "-10 30 36", degreesToRad(-10.51)},
        // -0 is not below zero, so the minutes count positive.
        {"negative zero degrees", "-0 30 00", degreesToRad(0.5)},
        {"fractional negative degrees", "-0.5 30", degreesToRad(-1.0)},
        {"explicit plus", "+5 30", degreesToRad(5.5)},
        {"degrees only", "-45", degreesToRad(-45.0)},
        {"colon ends the reading", "-45:30:00", degreesToRad(-45.0)},
        {"empty", "", 0.0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(dmsToRad(c.text), c.expected);
    }
}

TEST(AngleConversion, TextArraysReadEachTextAfresh)
{
    const char* const hms[] = {"12 30 0", "bad 1 2", "6"};
    // The -1 in each place shows that the 0 expected for an unreadable text was really written.
    double hmsOut[3] = {-1, -1, -1};
    hmsToRad(hms, hmsOut, 3);
    EXPECT_DOUBLE_EQ(hmsOut[0], hoursToRad(12.5));
    // "bad 1 2" gives 0 and not the 12.5 hours of the text before it, so no field is carried over
    // from one text to the next.
    EXPECT_EQ(hmsOut[1], 0.0);
    EXPECT_DOUBLE_EQ(hmsOut[2], hoursToRad(6.0));

    const char* const dms[] = {"-30 15", "10:20", "-0 30"};
    double dmsOut[3] = {-1, -1, -1};
    dmsToRad(dms, dmsOut, 3);
    EXPECT_DOUBLE_EQ(dmsOut[0], degreesToRad(-30.25));
    EXPECT_DOUBLE_EQ(dmsOut[1], degreesToRad(10.0));
    EXPECT_DOUBLE_EQ(dmsOut[2], degreesToRad(0.5));
}

TEST(AngleConversion, DoubleArraysMatchTheScalarForms)
{
    double mas[] = {3600000.0, -1.37, 0.0};
    double deg[] = {180.0, -1.37, 0.0};
    // These forms convert in place, so the scalar results below are computed from the literals and
    // not from the arrays.
    masToRad(mas, 3);
    degToRad(deg, 3);
    EXPECT_EQ(mas[0], masToRad(3600000.0));
    EXPECT_EQ(mas[1], masToRad(-1.37));
    EXPECT_EQ(mas[2], 0.0);
    EXPECT_EQ(deg[0], degToRad(180.0));
    EXPECT_EQ(deg[1], degToRad(-1.37));
    EXPECT_EQ(deg[2], 0.0);
}

// The float32 forms round at documented points; each expected value below is
// built the same way, and each input was chosen so that rounding the float64
// scalar result once gives a different float32.
TEST(AngleConversion, FloatArraysRoundInTheDocumentedOrder)
{
    {
        SCOPED_TRACE("masToRad: divide by 1000 in float32, the rest in float64");
        float value = 1.37f;
        masToRad(&value, 1);
        // Both operands are float, so this quotient is rounded to float32 here; dividing by 1000.0
        // would keep it in float64 and change the expected value.
        const float arcseconds = 1.37f / 1000.0f;
        EXPECT_EQ(value, static_cast<float>(arcseconds / 3600.0 * kDegToRad));
    }
    {
        SCOPED_TRACE("degToRad: multiply in float64, round once");
        float value = 180.0f;
        degToRad(&value, 1);
        // 180 is exact in float32, so the only rounding that shows is the final one of pi.
        EXPECT_EQ(value, static_cast<float>(kPi));
    }
    {
        SCOPED_TRACE("hmsToRad: hours and degrees in float32");
        const char* const text[] = {"23 59 59.5"};
        float value = 0;
        hmsToRad(text, &value, 1);
        // The three fields are summed in float64 and the sum is rounded once to float32 hours.
        const float hours = static_cast<float>(23.0 + 59.0 / 60.0 + 59.5 / 3600.0);
        // All constants carry the f suffix to keep this step in float32. Only the last factor is
        // applied in float64.
        const float degrees = hours / 24.0f * 360.0f;
        EXPECT_EQ(value, static_cast<float>(kDegToRad * static_cast<double>(degrees)));
    }
    {
        SCOPED_TRACE("dmsToRad: degrees rounded to float32 first");
        const char* const text[] = {"-89 0 17.3"};
        float value = 0;
        dmsToRad(text, &value, 1);
        // The degrees are negative, so the 17.3 seconds are subtracted; the minutes are 0 and are
        // left out.
        const float degrees = static_cast<float>(-89.0 - 17.3 / 3600.0);
        EXPECT_EQ(value, static_cast<float>(kDegToRad * static_cast<double>(degrees)));
    }
}

TEST(AngleConversion, NonPositiveCountWritesNothing)
{
    const char* const texts[] = {"12 0 0"};
    // Zero is the empty array; -1 would turn into a huge count if it were converted to an unsigned
    // type.
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        double d = 7.0;
        float f = 7.0f;
        masToRad(&d, count);
        masToRad(&f, count);
        degToRad(&d, count);
        degToRad(&f, count);
        hmsToRad(texts, &d, count);
        hmsToRad(texts, &f, count);
        dmsToRad(texts, &d, count);
        dmsToRad(texts, &f, count);
        // Both variables still hold the 7 they were given, which no conversion of "12 0 0" could
        // produce.
        EXPECT_EQ(d, 7.0);
        EXPECT_EQ(f, 7.0f);
    }
}

} // namespace
