#ifndef QUARNO_TESTS_API_HOSTPOINTS_H
#define QUARNO_TESTS_API_HOSTPOINTS_H

// The small point table the host programs import, filter and view: columns
// X, Y, Z and Mass of kPointRows rows, in memory, as importer text and as
// an imported table.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "quarno.h"

namespace quarno_test {

const int kPointRows = 300;

struct Points {
    std::vector<float> x, y, z, mass;
    Points() : x(kPointRows), y(kPointRows), z(kPointRows), mass(kPointRows)
    {
        for (int i = 0; i < kPointRows; ++i) {
            x[i] = std::sin(i * 0.37f) * 10;
            y[i] = std::cos(i * 0.11f) * 10;
            z[i] = i * 0.05f;
            mass[i] = 1 + (i % 7);
        }
    }
    std::string text() const
    {
        std::string t = "X Y Z Mass\n";
        char line[160];
        for (int i = 0; i < kPointRows; ++i) {
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", x[i], y[i], z[i], mass[i]);
            t += line;
        }
        return t;
    }
};

// Writes the points as importer text (points.txt in the working directory)
// and imports them through env to the table out; true when the import
// succeeded. The table lasts until QI_Clean of env removes it.
inline bool importPoints(const Points& points, ImporterEnv& env, const std::string& out)
{
    writeFile("points.txt", points.text());
    QI_Init(&env);
    QI_SetAtt(&env, QI_SET_FFORMAT, "ascii");
    QI_SetAtt(&env, QI_SET_FILEPATH, "points.txt");
    QI_SetAtt(&env, QI_SET_OUT, out.c_str());
    return QI_Import(&env) == 0;
}

} // namespace quarno_test

#endif
