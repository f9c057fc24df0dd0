#include "QbtHeader.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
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

// An unsigned decimal number: white space skipped, then digits only (no
// sign), overflow refused. On failure the stream position is undefined.
template <typename T>
bool readUnsigned(std::istream& in, T& value)
{
    in >> std::ws;
    if (!std::isdigit(in.peek()))
        return false;
    unsigned __int128 result = 0;
    while (std::isdigit(in.peek())) {
        result = result * 10 + static_cast<unsigned>(in.get() - '0');
        if (result > static_cast<T>(~T(0)))
            return false;
    }
    value = static_cast<T>(result);
    return true;
}

// The row count, then, when anything at all follows it on the line (a lone
// blank or a CR included), the grid: up to six numbers until the line ends;
// a word that is no number is taken as 0 and ends the line.
bool parseRowLine(const std::string& line, QbtHeader& header)
{
    std::istringstream row(line);
    uint64_t rows = 0;
    if (!readUnsigned(row, rows))
        return false;
    header.rows = rows;
    if (row.peek() == std::char_traits<char>::eof())
        return true;

    QbtHeader::Grid grid;
    grid.given = 0;
    double* const numbers[6] = {&grid.counts[0], &grid.counts[1], &grid.counts[2],
                                &grid.sizes[0],  &grid.sizes[1],  &grid.sizes[2]};
    for (double* number : numbers) {
        row >> std::ws;
        if (row.eof())
            break;
        ++grid.given;
        if (!(row >> *number)) {
            *number = 0;
            break;
        }
    }
    header.grid = grid;
    return true;
}

} // namespace

std::string formatQbtHeader(const QbtHeader& header)
{
    std::string text = header.type + "\n" + std::to_string(header.columns) + "\n" +
                       std::to_string(header.rows);
    if (header.grid) {
        for (double count : header.grid->counts)
            text += " " + formatCount(count);
        for (double size : header.grid->sizes)
            text += " " + formatGeneral(size);
    }
    text += "\n" + header.byteOrder + "\n";
    for (const std::string& name : header.names)
        text += name + "\n";
    return text;
}

QbtHeaderParse parseQbtHeader(std::istream& in, const QbtHeaderReading& reading)
{
    QbtHeaderParse parse;
    QbtHeader& header = parse.header;
    header = QbtHeader();
    header.type.clear();
    header.byteOrder.clear();

    in >> header.type;
    if (!readUnsigned(in, header.columns)) {
        header.columns = 0;
        parse.fault = QbtHeaderFault::ColumnCount;
        return parse;
    }
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    std::string rowLine;
    if (!in || !std::getline(in, rowLine) || !parseRowLine(rowLine, header)) {
        parse.fault = QbtHeaderFault::RowLine;
        return parse;
    }

    in >> header.byteOrder;
    if (reading.byteOrderLineRemark) {
        std::string remark;
        std::getline(in, remark);
        if (remark.size() > reading.longestRemark) {
            parse.fault = QbtHeaderFault::ByteOrderLine;
            return parse;
        }
    }
    std::string name;
    while (header.names.size() < header.columns && in >> name)
        header.names.push_back(name);
    if (header.names.size() != header.columns)
        parse.fault = QbtHeaderFault::Names;
    return parse;
}

QbtHeaderParse parseQbtHeader(const std::string& text, const QbtHeaderReading& reading)
{
    std::istringstream in(text);
    return parseQbtHeader(in, reading);
}

bool writeQbtHeader(const std::string& headerFile, const QbtHeader& header)
{
    return checkColumnNames(headerFile, header.names) &&
           writeTextFile(headerFile, formatQbtHeader(header));
}

std::string completeBinName(const std::string& path)
{
    return path.find(".bin") == std::string::npos ? path + ".bin" : path;
}

bool checkColumnNames(const std::string& headerFile, const std::vector<std::string>& names)
{
    for (std::size_t c = 0; c < names.size(); ++c)
        for (std::size_t at = 0; at < names[c].size(); ++at) {
            const auto code = static_cast<unsigned char>(names[c][at]);
            if (code >= 0x20 && code != 0x7F)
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

    QbtHeader header;
    header.columns = static_cast<uint32_t>(names.size());
    header.rows = rows;
    if (volume) {
        QbtHeader::Grid grid;
        for (int i = 0; i < 3; ++i) {
            grid.counts[i] = cellComp[i];
            grid.sizes[i] = cellSize[i];
        }
        header.grid = grid;
    }
    header.names = std::move(names);
    if (!writeQbtHeader(headerFile, header)) {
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
