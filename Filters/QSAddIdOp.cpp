#include "QSAddIdOp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsaddidop: ";

// Gives the data file back its old length, dropping what a failed run
// appended.
void restoreDataFile(const std::string& path, off_t size)
{
    if (truncate(path.c_str(), size) != 0)
        std::cerr << kPrefix << "Cannot restore the data file " << path << " to its old size"
                  << std::endl;
}

} // namespace

bool QSAddIdOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    const std::string newName =
        isOptionMissing(*this, "outcol") ? std::string("Id") : getParameterAsString("outcol");
    if (input->getColId(newName) >= 0) {
        std::cerr << "Invalid outcol name " << newName
                  << ". The column already exist. Operation Aborted." << std::endl;
        return false;
    }
    // The new column would be stored in machine order beside big-endian
    // columns, and no single byte-order word could describe the table.
    if (input->getEndiannes() == "big") {
        std::cerr << kPrefix << "The table " << input->getLocator()
                  << " is stored big-endian; swap it to little-endian first (--op swap). "
                     "Operation aborted."
                  << std::endl;
        return false;
    }
    int64_t nextId = isParameterPresent("start") ? getParameterAsInt("start") : 0;

    const std::string locator = input->getLocator();
    struct stat data;
    if (stat(locator.c_str(), &data) != 0) {
        std::cerr << kPrefix << "Cannot open binary file " << locator << std::endl;
        return false;
    }

    const uint64_t rows = input->getNumberOfRows();
    // A short data file would leave a gap before the new column that reads
    // back as zeros in the columns the header already names.
    if (static_cast<uint64_t>(data.st_size) < uint64_t{input->getNumberOfColumns()} * rows * 4) {
        std::cerr << kPrefix << "The data file " << locator
                  << " is shorter than its header describes. Operation aborted." << std::endl;
        return false;
    }
    uint64_t rowsPerChunk = std::min<uint64_t>(rows, static_cast<uint64_t>(getMaxNumberInt()));
    ChunkBuffers buffers;
    if (!buffers.allocate(*this, 1, rowsPerChunk, BackOffRule::TestFirst, 100)) {
        std::cerr << kPrefix << "Cannot allocate the id buffer. Operation aborted." << std::endl;
        return false;
    }

    QSTable output;
    std::vector<std::string> names;
    for (uint32_t c = 0; c < input->getNumberOfColumns(); ++c)
        names.push_back(input->getColName(c));
    names.push_back(newName);
    setupOutputTable(output, locator, rows, names, input);
    const uint32_t idColumn = output.getNumberOfColumns() - 1;

    float* ids = buffers[0];
    const bool written = forEachChunk(rows, rowsPerChunk, [&](uint64_t from, uint64_t to) {
        const uint64_t count = to - from + 1;
        for (uint64_t i = 0; i < count; ++i)
            ids[i] = static_cast<float>(nextId + static_cast<int64_t>(i));
        // Above 2^24 the stored ids are rounded; the next chunk goes on from
        // the rounded value of the last one.
        nextId = static_cast<int64_t>(std::trunc(ids[count - 1] + 1.0f));
        return output.putColumn(&idColumn, 1, from, to, &ids) >= 0;
    });
    // Header last, replaced whole by the store: until it is written the
    // table reads as it was.
    bool described = false;
    if (written) {
        described = output.writeHeader();
        if (!described)
            std::cerr << kPrefix << "Cannot write the table header " << locator
                      << ".head. Operation aborted." << std::endl;
    }
    if (!described) {
        restoreDataFile(locator, data.st_size);
        return false;
    }
    input->addCol(newName);
    outFilenames.push_back(locator);
    return true;
}

void QSAddIdOp::printHelp()
{
    std::cout << "Add a new column with a sequence of Ids in the input data table.\n"
              << "\n"
              << "Usage: QuarnoFilters --op addId [--outcol col_name] [--start start_number] "
                 "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op addId --outcol PtId  --file inputFile.bin\n"
              << "Note:\n"
              << "--start Starting Id. Default value is 1. Only an int value can be given.\n"
              << "--outcol. Column name of the new id column. Default name is Id.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
