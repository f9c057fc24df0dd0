#include "QSSwapOp.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

#include "ByteOrder.h"
#include "OperationSupport.h"
#include "QSTable.h"

namespace quarno {

namespace {

// Rows per chunk are kept to a slice that stays in the processor's cache
// between the read, the byte reversal and the write: a swap only passes
// bytes through, the chunk size changes nothing in the result, and small
// chunks move the data faster than chunks as large as the budget allows.
const uint64_t kCacheChunkRows = 131072;

// Values in one 64-byte cache line.
const uint64_t kLineValues = 16;

} // namespace

bool QSSwapOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << "qsswapop: No input table is given" << std::endl;
        return false;
    }
    const bool inPlace = isParameterPresent("override") != 0;
    std::string outName;
    if (inPlace)
        outName = input->getLocator();
    else if (isOptionMissing(*this, "out"))
        outName = stampedOutputName(input->getLocator(), "_swapEndianism_");
    else
        outName = withBinSuffix(getParameterAsString("out"));
    if (!inPlace && outputNamesAnInput("qsswapop: ", outName, tables))
        return false;

    rowCount = input->getNumberOfRows();
    numberOfColumns = input->getNumberOfColumns();
    const uint64_t budget = static_cast<uint64_t>(getMaxNumberInt());
    chunkRows = rowCount <= budget ? rowCount : budget;
    if (!allocateArray()) {
        std::cerr << "Failed Array allocation. Swap aborted" << std::endl;
        return false;
    }

    const std::string oldWord = input->getEndiannes();
    std::string newWord;
    if (oldWord == "big")
        newWord = "little";
    else if (oldWord == "little")
        newWord = "big";
    else {
        std::cerr << "Swap. Invalid input Endianism table. Operation aborted." << std::endl;
        return false;
    }

    QSTable output;
    output.setLocator(outName);
    if (input->getIsVolume()) {
        const uint32_t* cells = input->getCellNumber();
        const float* sizes = input->getCellSize();
        output.setIsVolume(true);
        output.setCellNumber(cells[0], cells[1], cells[2]);
        output.setCellSize(sizes[0], sizes[1], sizes[2]);
    }
    output.setEndiannes(newWord);
    output.setType(input->getType());
    output.setNumberOfRows(rowCount);
    for (uint32_t c = 0; c < numberOfColumns; ++c)
        output.addCol(input->getColName(c));

    // The input is read as stored, whatever its word says: every value is
    // reversed here, in both directions.
    QSTable stored = *input;
    stored.setEndiannes("little");

    RunOutputs outputs(outFilenames);
    if (!inPlace) {
        if (!outputs.addTable(outName))
            return false;
        output.setLocator(outputs.writePath(outName));
    }

    // Data first, header last: until the new header is in place the old one
    // stays, and a failed in-place run turns the rows it converted back.
    uint64_t failedFrom = 0, failedTo = 0;
    std::size_t written = 0;
    const bool converted = forEachChunk(rowCount, chunkRows, [&](uint64_t from, uint64_t to) {
        written = 0;
        failedFrom = from;
        failedTo = to;
        return numberOfColumns == 0 || swapRows(stored, output, colList, from, to, written);
    });
    if (converted && oldWord == "big" && rowCount > 0 && numberOfColumns > 0)
        std::cerr << "Warning: endianism swap executed on table " << input->getLocator()
                  << std::endl;

    if (!inPlace) {
        if (!converted)
            return false;
        // The store also makes the empty data file of a table of no rows.
        if (!output.writeTable())
            return false;
        return outputs.commit();
    }

    // The store replaces the header whole: a failed write keeps the old one.
    const bool headerWritten = converted && output.writeHeader();
    if (converted && !headerWritten)
        std::cerr << "No Table header was written: " << outName << ".head" << std::endl;
    if (headerWritten) {
        outFilenames.push_back(outName);
        return true;
    }
    if (converted) {
        failedFrom = rowCount;
        written = 0;
    }
    restoreInPlace(stored, oldWord, failedFrom, failedTo, written);
    return false;
}

bool QSSwapOp::allocateArray()
{
    const uint64_t budget = static_cast<uint64_t>(getMaxNumberInt());
    if (numberOfColumns > 0 && chunkRows * numberOfColumns > budget)
        chunkRows = budget / numberOfColumns;
    chunkRows = std::min(chunkRows, kCacheChunkRows);
    colList.resize(numberOfColumns);
    for (uint32_t c = 0; c < numberOfColumns; ++c)
        colList[c] = c;
    // The skeleton's back-off, rule S with a floor of 100 rows, over buffers
    // a few values longer than the chunk, so that each can start on a cache
    // line: the kernel copies file pages into such a buffer markedly faster.
    for (;;) {
        owned.clear();
        buffers.clear();
        bool complete = true;
        for (uint32_t c = 0; c < numberOfColumns && complete; ++c) {
            ValueArray buffer = allocateValues(*this, chunkRows + kLineValues);
            complete = buffer != nullptr;
            if (complete) {
                const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.get());
                const uintptr_t line = kLineValues * sizeof(float);
                buffers.push_back(reinterpret_cast<float*>((address + line - 1) / line * line));
                owned.push_back(std::move(buffer));
            }
        }
        if (complete)
            return true;
        if (chunkRows == 100) {
            owned.clear();
            buffers.clear();
            return false;
        }
        chunkRows = chunkRows < 100 ? 100
                                    : lowerRowsPerChunk(chunkRows, BackOffRule::SubtractFirst, 100);
    }
}

bool QSSwapOp::swapRows(QSTable& source, QSTable& target, const std::vector<uint32_t>& columns,
                        uint64_t from, uint64_t to, std::size_t& written)
{
    const uint64_t rows = to - from + 1;
    const int32_t read = source.getColumn(columns.data(), static_cast<uint32_t>(columns.size()),
                                          from, to, buffers.data());
    if (read < 0)
        return false;
    if (static_cast<uint64_t>(read) != rows) {
        std::cerr << "Cannot read rows " << from << " to " << to << " of table "
                  << source.getLocator() << std::endl;
        return false;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        float* values = buffers[i];
        swapFloatsInPlace(values, rows);
        const int32_t put = target.putColumn(&columns[i], 1, from, to, &values);
        if (put < 0 || static_cast<uint64_t>(put) != rows) {
            if (put >= 0)
                std::cerr << "Cannot write rows " << from << " to " << to << " of table "
                          << target.getLocator() << std::endl;
            if (source.getLocator() == target.getLocator())
                failedWriteUndone = undoColumnWrite(source, target, columns[i], from, to, values);
            return false;
        }
        ++written;
    }
    return true;
}

bool QSSwapOp::undoColumnWrite(QSTable& source, QSTable& target, uint32_t column, uint64_t from,
                               uint64_t to, float* swapped)
{
    // A write that failed part way has already reversed the rows before the
    // point of failure: the old bytes go back over the whole range, and the
    // write may fail again at that same point. What counts is whether the
    // rows read back as they were.
    const uint64_t rows = to - from + 1;
    swapFloatsInPlace(swapped, rows);
    target.putColumn(&column, 1, from, to, &swapped);
    try {
        std::vector<float> stored(rows);
        float* check = stored.data();
        return source.getColumn(&column, 1, from, to, &check) == static_cast<int32_t>(rows) &&
               std::memcmp(check, swapped, rows * sizeof(float)) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void QSSwapOp::restoreInPlace(QSTable& table, const std::string& word, uint64_t failedFrom,
                              uint64_t failedTo, std::size_t columnsWritten)
{
    // The failed write itself was undone, or not, where it failed; the rows
    // converted before it are run through the same conversion once more,
    // since reversing the bytes twice gives them back.
    const bool undone = failedWriteUndone;
    std::size_t written = 0;
    bool restored = forEachChunk(failedFrom, chunkRows, [&](uint64_t from, uint64_t to) {
        written = 0;
        return swapRows(table, table, colList, from, to, written);
    });
    if (restored && columnsWritten > 0) {
        const std::vector<uint32_t> partial(colList.begin(), colList.begin() + columnsWritten);
        restored = swapRows(table, table, partial, failedFrom, failedTo, written);
    }
    if (restored && undone)
        std::cerr << "Swap. Table " << table.getLocator()
                  << " left as it was. Operation aborted." << std::endl;
    else
        std::cerr << "Swap. Table " << table.getLocator()
                  << " could not be restored: part of its data are swapped while its header "
                     "still says "
                  << word << ". Operation aborted." << std::endl;
}

void QSSwapOp::printHelp()
{
    std::cout << "Endianism swap: little Endian to big Endian and viceversa of a Quarno Binary "
                 "Table.\n"
              << "\n"
              << "Usage: QuarnoFilters --op swap   [--override] [--out filename_out.bin] "
                 "[--history] [--historyfile filename.xml] [--help] [--file] inputFile.bin\n"
              << "\n"
              << "Example: QuarnoFilters --op swap  --override --file inputFile.bin\n"
              << "Note:  \n"
              << "--override The same input table is swapped.\n"
              << "--out Name of the new table. Default name is given. Ignored if --override is "
                 "specified.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << "--file Input table filename.\n"
              << "--help produce this output." << std::endl;
}

} // namespace quarno
