#ifndef QUARNO_RUNINPUTS_H
#define QUARNO_RUNINPUTS_H

// Inputs of the tests that run the importer and the filters through their
// entries: a white-space text table and a comma-separated one of random
// points, large enough (at rows of about 40 bytes) for the text readers to
// cut them into several parts.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// Columns X Y Z Mass, separated by separator, one row per line.
inline std::string randomPointsText(uint64_t rows, uint32_t seed, char separator)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> position(-0.5f, 64.5f), mass(0.5f, 2.0f);
    std::string text = std::string("X") + separator + "Y" + separator + "Z" + separator + "Mass\n";
    text.reserve(rows * 40);
    char line[128];
    for (uint64_t r = 0; r < rows; ++r) {
        const float x = position(generator), y = position(generator), z = position(generator);
        std::snprintf(line, sizeof line, "%.7g%c%.7g%c%.7g%c%.7g\n", x, separator, y, separator,
                      z, separator, mass(generator));
        text += line;
    }
    return text;
}

} // namespace quarno_test

#endif
