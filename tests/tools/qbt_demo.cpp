// Creates a small particle table (a Plummer-like sphere from a fixed seed)
// and a 16^3 density volume, then reads both back and describes them.
// Usage: qbt_demo <output directory>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "QSTable.h"

namespace quarno {}
using namespace quarno;

namespace {

// Builds one array per column and passes them to QSTable together; the result is whatever
// writeTable reports.
bool writeParticles(const std::string& path, uint64_t rows)
{
    // Each row draws m, cosTheta and phi in that order, so an added or reordered draw changes the
    // particles that follow.
    std::mt19937 generator(20261217);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> x(rows), y(rows), z(rows), mass(rows);
    for (uint64_t i = 0; i < rows; ++i) {
        // Radius from the Plummer cumulative mass, direction uniform on the sphere.
        const float m = 0.01f + 0.98f * uniform(generator);
        // The scaling above keeps m between 0.01 and 0.99, because r grows without bound as m
        // nears 1. An m of 0.5 gives r of about 1.30, and 0.99 about 12.2.
        const float r = 1.0f / std::sqrt(std::pow(m, -2.0f / 3.0f) - 1.0f);
        // The cosine is drawn evenly, not the angle, which would crowd points at the poles.
        const float cosTheta = 2.0f * uniform(generator) - 1.0f;
        const float phi = 6.2831853f * uniform(generator);
        const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
        x[i] = r * sinTheta * std::cos(phi);
        y[i] = r * sinTheta * std::sin(phi);
        z[i] = r * cosTheta;
        mass[i] = 1.0f / static_cast<float>(rows);
    }
    QSTable table;
    table.setLocator(path);
    table.setType("float");
    table.setEndiannes("little");
    for (const char* name : {"X", "Y", "Z", "Mass"})
        table.addCol(name);
    table.setNumberOfRows(rows);
    // Same order as the names added above, since a column's name and data are matched only by
    // position.
    float* columns[] = {x.data(), y.data(), z.data(), mass.data()};
    return table.writeTable(columns);
}

bool writeVolume(const std::string& path, uint32_t side)
{
    // Widened before multiplying: a side of 1626 would already overflow 32 bits.
    const uint64_t cells = uint64_t(side) * side * side;
    std::vector<float> density(cells);
    for (uint32_t k = 0; k < side; ++k)
        for (uint32_t j = 0; j < side; ++j)
            for (uint32_t i = 0; i < side; ++i) {
                // Offsets from the centre of the grid to the cell's centre: for side 16 they run
                // from -7.5 to 7.5.
                const float dx = i + 0.5f - side / 2.0f, dy = j + 0.5f - side / 2.0f,
                            dz = k + 0.5f - side / 2.0f;
                // i varies fastest, then j, then k: with side 16, cell (1, 2, 3) lands at 1 + 32 +
                // 768 = 801.
                density[i + j * side + uint64_t(k) * side * side] =
                    std::exp(-(dx * dx + dy * dy + dz * dz) / (side * 2.0f));
            }
    QSTable table;
    table.setLocator(path);
    table.setType("float");
    table.setEndiannes("little");
    table.addCol("density");
    table.setNumberOfRows(cells);
    table.setIsVolume(true);
    table.setCellNumber(side, side, side);
    table.setCellSize(0.125f, 0.125f, 0.125f);
    float* columns[] = {density.data()};
    return table.writeTable(columns);
}

// Reads one column at a time into a single reused buffer, and stops with false at a missing table
// or a failed read.
bool describe(const std::string& path)
{
    QSTable table(path, "demo", "table written by qbt_demo");
    if (!table.tableExist())
        return false;
    table.printSelf();
    const uint64_t rows = table.getNumberOfRows();
    std::vector<float> values(rows);
    for (uint32_t c = 0; c < table.getNumberOfColumns(); ++c) {
        if (table.getColumn(static_cast<int32_t>(c), values.data(), 0, -1) < 0)
            return false;
        // Starting from the first value needs at least one row; the sum is a double so that 100000
        // floats add up without visible rounding.
        double sum = 0, low = values[0], high = values[0];
        for (float v : values) {
            sum += v;
            low = std::min<double>(low, v);
            high = std::max<double>(high, v);
        }
        std::printf("  %-8s min %-12g max %-12g mean %g\n", table.getColName(c).c_str(), low,
                    high, sum / rows);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "Usage: qbt_demo <output directory>" << std::endl;
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const std::string particles = dir + "plummer.bin", volume = dir + "density.bin";
    // Results are ignored, as on a first run there is nothing to remove.
    for (const std::string& path : {particles, volume}) {
        std::remove(path.c_str());
        std::remove((path + ".head").c_str());
    }
    if (!writeParticles(particles, 100000) || !writeVolume(volume, 16))
        return 1;
    std::cout << std::flush;
    // A failure on the first table skips the second and gives exit code 1.
    return describe(particles) && describe(volume) ? 0 : 1;
}
