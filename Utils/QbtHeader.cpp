#include "QbtHeader.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "FileIO.h"
#include "StringUtils.h"

namespace quarno {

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

bool checkColumnNames(const std::string& headerFile, const std::vector<std::string>& names)
{
    for (std::size_t c = 0; c < names.size(); ++c)
        for (std::size_t at = 0; at < names[c].size(); ++at) {
            const auto code = static_cast<unsigned char>(names[c][at]);
            if (code >= 0x20 && code != 0x7F)
                continue;
            // The text readers keep the CR of a CR LF line end on the last
            // name of the names line; such files must still import.
            if (code == '\r' && at + 1 == names[c].size())
                continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", code);
            std::cerr << "Invalid name of column " << c + 1 << " for the table header "
                      << headerFile << ": it holds the control byte " << hex
                      << " (a binary file read as text?); the header is not written" << std::endl;
            return false;
        }
    return true;
}

bool makeHeader(uint64_t rows, std::string dataFile, std::vector<std::string> names,
                double* cellSize, double* cellComp, std::string kind)
{
    const std::string headerFile = dataFile + ".head";
    if (!checkColumnNames(headerFile, names))
        return false;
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

} // namespace quarno
