/*
 * Converts milliarcseconds, degrees and sexagesimal texts to radians. Texts are first split into
 * three fields, then summed to decimal hours or degrees, and last scaled by the shared degree
 * factor. The double array forms call the scalar ones, while the float forms also round
 * intermediate values to float, so their last digits can differ from a rounded double result.
 */
#include "AngleConversion.h"

#include <sstream>

namespace quarno {

namespace {

const double kDegToRad = 0.017453292519943295;

struct Sexagesimal {
    double large = 0, minutes = 0, seconds = 0;
};

Sexagesimal parseSexagesimal(const char* text)
{
    Sexagesimal s;
    // A null text reads as an empty one and gives 0.
    std::istringstream in(text ? text : "");
    double field = 0;
    if (!(in >> field))
        return s;
    s.large = field;
    if (!(in >> field))
        return s;
    s.minutes = field;
    if (!(in >> field))
        return s;
    s.seconds = field;
    return s;
}

double hoursTotal(const char* text)
{
    const Sexagesimal s = parseSexagesimal(text);
    return s.large + s.minutes / 60.0 + s.seconds / 3600.0;
}

double degreesTotal(const char* text)
{
    Sexagesimal s = parseSexagesimal(text);
    // The sign of a declination lives on its degrees field alone.
    if (s.large < 0) {
        // The smaller fields must take the sign of the degrees before the sum: "-10 30 0" gives
        // -10.5, not -9.5.
        s.minutes = -s.minutes;
        s.seconds = -s.seconds;
    }
    return s.large + s.minutes / 60.0 + s.seconds / 3600.0;
}

} // namespace

double masToRad(double milliarcseconds)
{
    // 3600000 milliarcseconds make 1 degree, about 0.01745 radians.
    return milliarcseconds / 1000.0 / 3600.0 * kDegToRad;
}

void masToRad(double* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = masToRad(values[i]);
}

void masToRad(float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        const float arcseconds = values[i] / 1000.0f;
        values[i] = static_cast<float>(arcseconds / 3600.0 * kDegToRad);
    }
}

double degToRad(double degrees) { return kDegToRad * degrees; }

void degToRad(double* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = degToRad(values[i]);
}

void degToRad(float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = static_cast<float>(kDegToRad * static_cast<double>(values[i]));
}

double hmsToRad(const char* text)
{
    // A full day of 24 hours is one turn, so "6 0 0" becomes 90 degrees.
    return kDegToRad * (hoursTotal(text) / 24.0 * 360.0);
}

void hmsToRad(const char* const* texts, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = hmsToRad(texts[i]);
}

void hmsToRad(const char* const* texts, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // The output element holds the hours as a float first, so the degrees below are computed
        // from the rounded value.
        out[i] = static_cast<float>(hoursTotal(texts[i]));
        const float degrees = out[i] / 24.0f * 360.0f;
        out[i] = static_cast<float>(kDegToRad * static_cast<double>(degrees));
    }
}

double dmsToRad(const char* text) { return kDegToRad * degreesTotal(text); }

void dmsToRad(const char* const* texts, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = dmsToRad(texts[i]);
}

void dmsToRad(const char* const* texts, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // Rounds the degrees to float before the scaling, which rounds again.
        out[i] = static_cast<float>(degreesTotal(texts[i]));
        out[i] = static_cast<float>(kDegToRad * static_cast<double>(out[i]));
    }
}

} // namespace quarno
