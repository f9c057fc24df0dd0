#include "Table/ViewerTableHeader.h"

#include <cstddef>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "QbtHeader.h"

namespace quarno {

namespace {

// Names and the line after the byte-order word are read in pieces of this
// many characters; the rules for carriage returns work piece by piece.
constexpr std::size_t kPieceLength = 72;

// A number as formatted extraction reads it, except that a failed read gives
// 0 and leaves the stream usable, so one bad count does not blind the reader
// to the rest of the header.
template <typename T>
T readNumber(std::istream& in)
{
    T value{};
    if (!(in >> value)) {
        value = T{};
        in.clear(in.rdstate() & ~std::ios::failbit);
    }
    return value;
}

// Writers on other systems leave a carriage return before the line end; one
// is removed per piece, with the character after it.
void dropFirstCarriageReturn(std::string& name)
{
    const std::size_t at = name.find('\r');
    if (at != std::string::npos)
        name.erase(at, 2);
}

std::string columnNameFromLine(const std::string& line)
{
    std::string name;
    std::size_t start = 0;
    do {
        name += line.substr(start, kPieceLength);
        dropFirstCarriageReturn(name);
        start += kPieceLength;
    } while (start < line.size());
    return name;
}

// The row line: the row count, then for a volume three cell counts and three
// cell sizes. A row count that ends the line marks a plain table, whose shape
// is not read and not guessed.
// False when the line does not begin with a row count.
bool readRowLine(std::istream& header, QuarnoServerOptions& options)
{
    std::string line;
    std::getline(header, line);
    std::istringstream row(line);
    const bool counted = static_cast<bool>(row >> options.nRows);
    if (!counted) {
        options.nRows = 0;
        return false;
    }
    if (row.peek() == std::char_traits<char>::eof())
        return true;
    for (double* element : {&options.compSize[0], &options.compSize[1], &options.compSize[2],
                            &options.cellSize[0], &options.cellSize[1], &options.cellSize[2]}) {
        double value = 0.0;
        if (row >> value)
            *element = value;
    }
    guessVolumeSides(options);
    return true;
}

void readByteOrder(std::istream& header, QuarnoServerOptions& options)
{
    header >> options.fileEndianity;
    if (options.fileEndianity == "b")
        options.fileEndianity = "big";
    else if (options.fileEndianity == "l")
        options.fileEndianity = "little";
    if ((options.fileEndianity == "big" && options.machineEndianity == "little") ||
        (options.fileEndianity == "little" && options.machineEndianity == "big"))
        options.needSwap = true;
    header.ignore(kPieceLength, '\n');
}

// The names, one line each; the names counted but missing from the file
// are counted in `missing`.
void readColumnNames(std::istream& header, QuarnoServerOptions& options, int& missing)
{
    options.columnNames.clear();
    missing = 0;
    for (int column = 0; column < options.nCols; ++column) {
        std::string line;
        if (header.eof() || !std::getline(header, line)) {
            missing = options.nCols - column;
            return;
        }
        options.columnNames.push_back(columnNameFromLine(line));
    }
}

// The row count and, for a volume, its cell counts must describe some
// cells: a table without rows or with a negative count has nothing to draw.
bool checkCounts(const QuarnoServerOptions& options, const std::string& headerFile,
                 std::ostream& errors)
{
    if (options.nRows <= 0) {
        errors << "Invalid table header " << headerFile << ": the row count " << options.nRows
               << (options.nRows == 0 ? " leaves nothing to draw" : " is negative") << std::endl;
        return false;
    }
    if (options.volume == "yes" &&
        (options.compSize[0] < 0 || options.compSize[1] < 0 || options.compSize[2] < 0)) {
        errors << "Invalid table header " << headerFile << ": the cell counts "
               << options.compSize[0] << " " << options.compSize[1] << " "
               << options.compSize[2] << " of the volume are not all positive" << std::endl;
        return false;
    }
    return true;
}

} // namespace

void guessVolumeSides(QuarnoServerOptions& options)
{
    const double cells = options.compSize[0] * options.compSize[1] * options.compSize[2];
    if (cells == static_cast<double>(options.nRows))
        return;
    const double side = tryToSetDimension(options.nRows);
    options.compSize = {side, side, side};
}

bool readViewerTableHeader(QuarnoServerOptions& options, std::ostream& errors)
{
    const std::string headerFile = options.inputFile + ".head";
    std::ifstream header(headerFile);
    if (!header.is_open())
        return false;

    header >> options.dataType;
    if (options.dataType == "double" || options.dataType == "d") {
        errors << "QuarnoViewer accepts only float. Use QuarnoImporter to convert in float data "
                  "format."
               << std::endl;
        return false;
    }
    options.nCols = readNumber<int>(header);
    header.ignore(std::numeric_limits<std::streamsize>::max(), '\n');

    if (!readRowLine(header, options)) {
        errors << "Invalid table header " << headerFile
               << ": the row count on its third line is not a number" << std::endl;
        return false;
    }
    if (!checkCounts(options, headerFile, errors))
        return false;
    if (options.volume == "yes") {
        const double cells = options.compSize[0] * options.compSize[1] * options.compSize[2];
        if (cells != static_cast<double>(options.nRows)) {
            errors << "Invalid header file for volume: nRows and cells don't match" << std::endl
                   << "Operation aborted" << std::endl;
            return false;
        }
    }

    readByteOrder(header, options);
    int missing = 0;
    readColumnNames(header, options, missing);
    // Columns counted but not named would be drawn from data nobody named.
    if (missing > 0) {
        errors << "Invalid table header " << headerFile << ": it counts " << options.nCols
               << " columns but names " << options.columnNames.size() << std::endl;
        return false;
    }
    if (options.columnNames.size() < 3 && options.volume != "yes") {
        errors << "Warning: No 3D table is given. Images cannot be created" << std::endl;
        return false;
    }
    // A negative column count names no column: column resolution then finds
    // none and refuses every name it needs.
    if (options.nCols < 0) {
        options.nCols = 0;
        options.nRows = 0;
        options.columnNames.clear();
    }
    return true;
}

} // namespace quarno
