#include "QbtHeader.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "FileIO.h"
#include "StringUtils.h"

namespace {

std::string formatCount(double count)
{
    // Counts come in as doubles from the importer's options; a whole number
    // prints as plain digits, anything else as the reader of the header will
    // refuse it anyway.
    std::ostringstream text;
    text.precision(17);
    text << count;
    return text.str();
}

} // namespace

bool makeHeader(uint64_t rows, std::string dataFile, std::vector<std::string> names,
                double* cellSize, double* cellComp, std::string kind)
{
    const std::string headerFile = dataFile + ".head";
    bool volume = false;
    double product = 0;
    if (kind == "volume") {
        if (cellComp[0] == 0 && cellComp[1] == 0 && cellComp[2] == 0) {
            // The cube test takes a 32-bit count: larger cubes need their grid given.
            const double side = tryToSetDimension(static_cast<int32_t>(rows));
            cellComp[0] = cellComp[1] = cellComp[2] = side;
        }
        product = cellComp[0] * cellComp[1] * cellComp[2];
        volume = product == static_cast<double>(rows);
    }

    std::string header = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows);
    if (volume) {
        for (int i = 0; i < 3; ++i)
            header += " " + formatCount(cellComp[i]);
        for (int i = 0; i < 3; ++i)
            header += " " + formatGeneral(cellSize[i]);
    }
    header += "\nlittle\n";
    for (const std::string& name : names)
        header += name + "\n";

    if (!writeTextFile(headerFile, header)) {
        std::cerr << "Cannot write table header " << headerFile << std::endl;
        return false;
    }

    if (kind == "volume" && !volume) {
        std::cout << "Grid size and field size don't mach:\n\n"
                  << "Grid size=compx*compy*compz=" << formatGeneral(product) << "\n\n"
                  << "field size=Rows=" << rows << "\n\n"
                  << "Your binary file is table" << std::flush;
    }
    return true;
}

bool makeHeader(int rows, std::string dataFile, std::vector<std::string> names,
                double* cellSize, double* cellComp, std::string kind)
{
    // A negative count has no meaning as a row count; it is taken as its
    // unsigned 64-bit image only to keep one writer for both forms.
    return makeHeader(static_cast<uint64_t>(static_cast<int64_t>(rows)), std::move(dataFile),
                      std::move(names), cellSize, cellComp, std::move(kind));
}

double tryToSetDimension(int count)
{
    if (count < 0)
        return 0;
    const double n = static_cast<double>(count);
    const double x = std::pow(n, 0.3333333333333333);
    const double c = std::ceil(x);
    const double f = std::floor(x);
    if (n == c * c * c)
        return c;
    if (n == f * f * f)
        return f;
    return 0;
}
