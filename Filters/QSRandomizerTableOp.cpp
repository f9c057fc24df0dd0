#include "QSRandomizerTableOp.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "QSTable.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsrandomizertableop: ";

// Rows of the output: the row count in single precision times the single
// precision percentage, divided by 100 in double precision, truncated. Kept
// in this mixed precision so that a percentage gives the same row count as
// it always has (33.3 percent of 1000 rows is 333, not 332).
uint64_t targetRowsOf(uint64_t rows, float perc)
{
    const float product = static_cast<float>(rows) * perc;
    return static_cast<uint64_t>(static_cast<double>(product) / 100.0);
}

} // namespace

std::vector<uint32_t> chooseSampleColumns(QSTable& input, const std::string& names,
                                          const std::string& role)
{
    std::set<uint32_t> chosen;
    if (names.empty() || names == "unknown") {
        for (uint32_t c = 0; c < input.getNumberOfColumns(); ++c)
            chosen.insert(c);
    } else {
        for (const ListedColumn& column : findListedColumns(input, names, role))
            chosen.insert(column.id);
    }
    return std::vector<uint32_t>(chosen.begin(), chosen.end());
}

std::string sampleOutputName(const QSTableOp& op, QSTable& input)
{
    std::string name = op.getParameterAsString("out");
    if (name.empty()) {
        const std::string locator = input.getLocator();
        const std::string base = locator.size() >= 4 ? locator.substr(0, locator.size() - 4) : "";
        name = base + "_samp_" + op.getParameterAsString("perc") + ".bin";
    }
    return withBinSuffix(name);
}

bool startSampleTable(QSTable& output, const std::string& path, uint64_t rows, QSTable& input,
                      const std::vector<uint32_t>& columns)
{
    std::vector<std::string> names;
    for (uint32_t c : columns)
        names.push_back(input.getColName(c));
    // A sample keeps no volume geometry: its rows are not the grid's cells.
    setupOutputTable(output, path, rows, names);
    // The store makes the (empty) data file of a table without values.
    return output.writeTable();
}

bool readSampleChunk(QSTable& input, const std::vector<uint32_t>& columns, uint64_t from,
                     uint64_t to, float** buffers)
{
    if (columns.empty())
        return true;
    const int32_t read =
        input.getColumn(columns.data(), static_cast<uint32_t>(columns.size()), from, to, buffers);
    if (read < 0)
        return false;
    if (static_cast<uint64_t>(read) != to - from + 1) {
        std::cerr << "Cannot read rows " << from << " to " << to << " of table "
                  << input.getLocator() << std::endl;
        return false;
    }
    return true;
}

bool writeSampleRows(QSTable& output, const std::vector<uint32_t>& outputColumns, uint64_t from,
                     uint64_t to, float** buffers)
{
    if (outputColumns.empty())
        return true;
    const int32_t written = output.putColumn(
        outputColumns.data(), static_cast<uint32_t>(outputColumns.size()), from, to, buffers);
    if (written < 0)
        return false;
    if (static_cast<uint64_t>(written) != to - from + 1) {
        std::cerr << "Cannot write rows " << from << " to " << to << " of table "
                  << output.getLocator() << std::endl;
        return false;
    }
    return true;
}

bool QSRandomizerTableOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    if (isOptionMissing(*this, "perc")) {
        std::cerr << kPrefix << "No perc value is given" << std::endl;
        return false;
    }
    const std::string listKey = isParameterPresent("field") ? "field" : "list";
    const std::vector<uint32_t> columns =
        chooseSampleColumns(*input, getParameterAsString(listKey), "--" + listKey);

    const std::string outName = sampleOutputName(*this, *input);
    if (outputNamesAnInput(kPrefix, outName, tables))
        return false;

    inputRows = input->getNumberOfRows();
    chunkRows = inputRows;
    if (!allocatefArray(static_cast<uint32_t>(columns.size()))) {
        std::cerr << "Failed fArray allocation. Select Field terminated" << std::endl;
        return false;
    }

    float perc = getParameterAsFloat("perc");
    if (perc < 0.0f)
        perc = 0.0f;
    if (perc > 95.0f) {
        std::cerr << "Forced perc=95.0" << std::endl;
        perc = 95.0f;
    }
    seed = static_cast<uint32_t>(getParameterAsInt("iseed"));

    targetRows = targetRowsOf(inputRows, perc);
    if (!columns.empty() && !lastChunkSuffices())
        return false;

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    QSTable output;
    if (!startSampleTable(output, outputs.writePath(outName), targetRows, *input, columns))
        return false;

    // Without columns there is nothing to draw into: the header says it all.
    std::vector<uint32_t> outputColumns(columns.size());
    for (uint32_t j = 0; j < outputColumns.size(); ++j)
        outputColumns[j] = j;
    uint64_t outRow = 0;
    auto drawChunk = [&](uint64_t f, uint64_t l) {
        if (!readSampleChunk(*input, columns, f, l, fArray.data()) || !subset(f, l))
            return false;
        if (rowsOfChunk == 0)
            return true;
        if (!writeSampleRows(output, outputColumns, outRow, outRow + rowsOfChunk - 1,
                             fArray.data()))
            return false;
        outRow += rowsOfChunk;
        return true;
    };
    if (!columns.empty() && !forEachChunk(inputRows, chunkRows, drawChunk))
        return false;
    return outputs.commit();
}

bool QSRandomizerTableOp::allocatefArray(uint32_t columns)
{
    const uint64_t budget = static_cast<uint64_t>(getMaxNumberInt());
    if (columns == 0)
        chunkRows = std::min(chunkRows, budget);
    else if (chunkRows * columns > budget)
        chunkRows = budget / columns;
    return fArray.allocate(*this, columns, chunkRows, BackOffRule::TestFirst, 100);
}

uint64_t QSRandomizerTableOp::rowsToDraw(uint64_t first, uint64_t last) const
{
    // The count comes from the span (rows - 1), so every chunk but the last
    // gives a little less than its share and the last one the remainder.
    const uint64_t left = targetRows - rowsDrawn;
    const uint64_t n = static_cast<uint64_t>(static_cast<double>(last - first) /
                                             static_cast<double>(inputRows) *
                                             static_cast<double>(targetRows));
    return last == inputRows - 1 || n > left ? left : n;
}

bool QSRandomizerTableOp::lastChunkSuffices()
{
    // The counts depend on nothing but the chunking, so the run is checked
    // before anything is read or written.
    uint64_t first = 0;
    for (; first + chunkRows < inputRows; first += chunkRows)
        rowsDrawn += rowsToDraw(first, first + chunkRows - 1);
    const uint64_t length = inputRows - first;
    const uint64_t n = inputRows == 0 ? 0 : rowsToDraw(first, inputRows - 1);
    rowsDrawn = 0;
    if (n <= length)
        return true;
    std::cerr << kPrefix << "the last chunk holds " << length << " rows, fewer than the " << n
              << " rows still to draw. Raise memsizelimit or lower perc. Operation aborted."
              << std::endl;
    return false;
}

bool QSRandomizerTableOp::subset(uint64_t first, uint64_t last)
{
    const uint32_t useSeed = firstChunk ? seed : static_cast<uint32_t>(nextSeed);
    generator.setSeed(useSeed);
    firstChunk = false;

    const uint64_t length = last - first + 1;
    const uint64_t n = rowsToDraw(first, last);
    if (n > length) {
        std::cerr << kPrefix << "the last chunk holds " << length << " rows, fewer than the " << n
                  << " rows still to draw. Raise memsizelimit or lower perc. Operation aborted."
                  << std::endl;
        return false;
    }

    // Partial Fisher-Yates shuffle: row i takes a row drawn from rows i to
    // last of the chunk, so rows 0..n-1 end up holding n distinct rows in the
    // order drawn. The partner is computed in integers so that every row of
    // the chunk can be drawn, however long the chunk.
    const std::size_t columns = fArray.size();
    float** data = fArray.data();
    auto partnerOf = [length](uint64_t i, int32_t r) {
        return i + (((length - i) * static_cast<uint64_t>(r)) >> 31);
    };
    // The partners are random rows of a chunk far larger than the cache:
    // each is drawn kAhead steps early and its rows prefetched, so that
    // the exchanges do not wait for memory one after the other.
    const uint64_t kAhead = 16;
    int32_t draws[kAhead];
    for (uint64_t j = 0; j < n && j < kAhead; ++j) {
        draws[j] = generator.next();
        for (std::size_t c = 0; c < columns; ++c)
            __builtin_prefetch(data[c] + partnerOf(j, draws[j]), 1);
    }
    int32_t r = 0;
    for (uint64_t i = 0; i < n; ++i) {
        r = draws[i % kAhead];
        const uint64_t k = partnerOf(i, r);
        if (i + kAhead < n) {
            const int32_t later = generator.next();
            draws[i % kAhead] = later;
            for (std::size_t c = 0; c < columns; ++c)
                __builtin_prefetch(data[c] + partnerOf(i + kAhead, later), 1);
        }
        for (std::size_t c = 0; c < columns; ++c)
            std::swap(data[c][i], data[c][k]);
    }
    // A chunk that drew nothing hands its own seed on.
    nextSeed = n > 0 ? r : static_cast<int32_t>(useSeed);
    rowsOfChunk = n;
    rowsDrawn += n;
    return true;
}

void QSRandomizerTableOp::printHelp()
{
    std::cout << "Create a random subset from the original data table.\n"
              << "\n"
              << "Usage: QuarnoFilters --op randomizer --perc percentage [--field parameters] "
                 "[--iseed iseed] [--out filename_out.bin] [--history] [--historyfile "
                 "filename.xml] [--help] [--file] inputFile.bin\n"
              << "Example: QuarnoFilters --op randomizer --perc 10.0 --iseed 1 --out "
                 "filename_out.bin --file inputFile.bin\n"
              << "Note: \n"
              << "--perc Percentage (from 0.0 to 100.0) of the input file obtained in the output "
                 "file.\n"
              << "--field Valid columns names of the input table. Default: all columns are "
                 "included\n"
              << "--iseed Specify the seed for the random generation. Default value 0.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpFile << "\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
