/*
 * Copies the rows named by a row-id list file into a new table, reading the input in bounded
 * chunks. execute() settles the layout and encoding of the list, loads the ids, sizes the buffers
 * and lets extractRows() do the copying inside the output-writing step. extractRows() sorts the
 * ids by chunk, so a chunk is read at most once however scattered the ids are, and gathers rows in
 * output buffers that are written when full. columnCount and chunkRows must be set before
 * allocatefArray(), which may lower chunkRows; the output is committed only after the copy
 * succeeds.
 */
#include "QSExtractListRowsOp.h"

#include <algorithm>
#include <iostream>
#include <new>

#include "QSTable.h"
#include "RowIdListFile.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsextractlistrowsop: ";

} // namespace

// Input and output buffers come from one request, so both sets hold the same number of rows and
// are lowered together.
bool QSExtractListRowsOp::allocatefArray()
{
    // A negative limit becomes 0 here; the cast alone would turn it into a huge unsigned budget.
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    // The budget is shared among the columns: with a budget of 1000000 and 8 columns, a larger
    // chunkRows falls to 125000.
    if (columnCount > 0 && chunkRows * columnCount > budget)
        chunkRows = budget / columnCount;
    return fArray.allocate(*this, 2 * static_cast<std::size_t>(columnCount), chunkRows,
                           BackOffRule::TestFirst, MIN_NUMBER_OF_ROW);
}

bool QSExtractListRowsOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    if (input->getIsVolume()) {
        std::cerr << kPrefix << "operation not allowed: a volume is selected" << std::endl;
        return false;
    }

    // Layout and encoding of the list file.
    RowIdListLayout layout;
    // The branch order sets the precedence: onelist wins over numberlists, and listelements is
    // looked at only when numberlists is present.
    if (isParameterPresent("onelist")) {
        layout.oneList = true;
    } else if (isParameterPresent("numberlists")) {
        const char* const badCount = "Invalid option numberlists. Operation aborted";
        layout.listCount = getParameterAsInt("numberlists", badCount);
        if (layout.listCount < 1) {
            std::cerr << badCount << std::endl;
            return false;
        }
        if (isParameterPresent("listelements")) {
            const char* const badLength = "Invalid option listelements. Operation aborted";
            layout.listLength = getParameterAsInt("listelements", badLength);
            if (layout.listLength < 1) {
                std::cerr << badLength << std::endl;
                return false;
            }
        }
    }
    if (isOptionMissing(*this, "multilist")) {
        std::cerr << kPrefix << "No multilist file is given" << std::endl;
        return false;
    }
    const std::string listPath = getParameterAsString("multilist");
    // The text format wins when asciilist and binaryint are both given.
    const RowIdEncoding encoding = isParameterPresent("asciilist")   ? RowIdEncoding::Text
                                   : isParameterPresent("binaryint") ? RowIdEncoding::Int32
                                                                     : RowIdEncoding::Unsigned64;

    // Every id is read and checked before anything is written.
    const uint64_t rows = input->getNumberOfRows();
    std::vector<uint64_t> ids;
    // The number of ids depends on the file, so running out of memory here is reported as an
    // ordinary failure of the operation.
    try {
        if (!readRowIdList(listPath, encoding, layout, rows, ids))
            return false;
    } catch (const std::bad_alloc&) {
        std::cerr << kPrefix << "Not enough memory for the ids of multilist file " << listPath
                  << ". Operation aborted." << std::endl;
        return false;
    }

    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_multilist_")
                                    : withBinSuffix(getParameterAsString("out"));
    // The target may be neither an input table nor the list file, and this is settled before any
    // output is registered.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        outputNamesFile(kPrefix, outName, listPath, "multilist file"))
        return false;

    columnCount = input->getNumberOfColumns();
    const uint64_t budget = static_cast<uint64_t>(std::max<int32_t>(getMaxNumberInt(), 0));
    // The limit comes from a 32-bit int, so chunkRows fits the 32-bit positions and row counts
    // used in extractRows().
    chunkRows = std::min(rows, budget);
    if (!allocatefArray()) {
        std::cerr << kPrefix << "Failed buffers allocation. Operation aborted" << std::endl;
        return false;
    }

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columnCount; ++c)
        names.push_back(input->getColName(c));
    QSTable output;
    // There is one output row per id, repeats included, so the table size is known before the copy
    // starts.
    setupOutputTable(output, outputs.writePath(outName), ids.size(), names);
    // extractRows() allocates a position for each id on top of the ids themselves, so memory can
    // run out here even after the list was loaded.
    const auto copyRows = [&] {
        try {
            return extractRows(*input, output, ids);
        } catch (const std::bad_alloc&) {
            std::cerr << kPrefix << "Not enough memory for the ids of multilist file " << listPath
                      << ". Operation aborted." << std::endl;
            return false;
        }
    };
    if (!writeTableDataFirst(kPrefix, output, copyRows))
        return false;
    return outputs.commit();
}

// A counting sort places the ids in chunk order without disturbing their file order inside a
// chunk. The chunks are then visited in ascending order, and their listed rows are appended to
// output buffers that may span several chunks. The ids must already be below the input's row
// count, because they index starts directly.
bool QSExtractListRowsOp::extractRows(QSTable& input, QSTable& output,
                                      const std::vector<uint64_t>& ids)
{
    if (ids.empty() || columnCount == 0)
        return true;
    const uint64_t rows = input.getNumberOfRows();
    // At least 1, because step is a divisor below.
    const uint64_t step = std::max<uint64_t>(chunkRows, 1);
    // Rounded up, so a short last chunk counts too: 10 rows with a step of 4 make 3 chunks.
    const uint64_t chunks = (rows + step - 1) / step;

    // Group the ids by chunk, keeping file order within each chunk: the
    // positions inside the chunk (below step, so 32 bits), chunk after chunk.
    std::vector<uint64_t> starts(chunks + 1, 0);
    std::vector<uint32_t> positions(ids.size());
    // With a single chunk the position is the id itself, so no sorting is needed.
    if (chunks == 1) {
        for (std::size_t k = 0; k < ids.size(); ++k)
            positions[k] = static_cast<uint32_t>(ids[k]);
        starts[1] = ids.size();
    } else {
        // Counts are stored one slot ahead so that the running sum turns them into start offsets.
        // With step 4, 3 chunks and ids 9, 2, 5, 2, starts goes from 0, 2, 1, 1 to 0, 2, 3, 4.
        for (uint64_t id : ids)
            ++starts[id / step + 1];
        for (uint64_t c = 0; c < chunks; ++c)
            starts[c + 1] += starts[c];
        // next advances as positions are filled, while starts keeps the chunk boundaries for the
        // copy loop. The ids 9, 2, 5, 2 above give positions 2, 2, 1, 1, which are output as rows
        // 2, 2, 5, 9.
        std::vector<uint64_t> next(starts.begin(), starts.end() - 1);
        for (uint64_t id : ids) {
            const uint64_t c = id / step;
            positions[next[c]++] = static_cast<uint32_t>(id - c * step);
        }
    }

    std::vector<uint32_t> colList(columnCount);
    for (uint32_t c = 0; c < columnCount; ++c)
        colList[c] = c;
    float** in = fArray.data();
    float** out = fArray.data() + columnCount;
    uint64_t pending = 0; // rows waiting in the output buffers
    uint64_t outRow = 0;
    // An empty buffer counts as success; without this test outRow + pending - 1 would name a wrong
    // last row. A short write is a failure.
    auto flush = [&]() {
        if (pending == 0)
            return true;
        if (output.putColumn(colList.data(), columnCount, outRow, outRow + pending - 1, out) !=
            static_cast<int32_t>(pending))
            return false;
        outRow += pending;
        pending = 0;
        return true;
    };

    for (uint64_t c = 0; c < chunks; ++c) {
        const uint32_t* first = positions.data() + starts[c];
        const uint32_t* last = positions.data() + starts[c + 1];
        if (first == last)
            continue;
        // Only the stretch of the chunk that holds listed rows is read.
        const auto extremes = std::minmax_element(first, last);
        // Buffer index 0 holds the lowest listed row, so low is subtracted from each position.
        // With step 4, positions 3 and 1 of chunk 1 read rows 5 to 7, and position 3 is found at
        // index 2.
        const uint32_t low = *extremes.first;
        const uint64_t from = c * step + low;
        const uint64_t to = c * step + *extremes.second;
        if (input.getColumn(colList.data(), columnCount, from, to, in) !=
            static_cast<int32_t>(to - from + 1))
            return false;
        // Repeated ids can make a chunk's list longer than the output buffers, and rows of earlier
        // chunks may still be waiting there. Each pass therefore takes only what fits: with step
        // 4, 3 rows pending and 5 listed, it takes 1, flushes, then takes 4 and flushes again.
        while (first != last) {
            const uint64_t take = std::min<uint64_t>(last - first, step - pending);
            for (uint32_t col = 0; col < columnCount; ++col) {
                const float* values = in[col];
                float* target = out[col] + pending;
                for (uint64_t k = 0; k < take; ++k)
                    target[k] = values[first[k] - low];
            }
            pending += take;
            first += take;
            if (pending == step && !flush())
                return false;
        }
    }
    // Writes the partly filled buffers left after the last chunk.
    return flush();
}

void QSExtractListRowsOp::printHelp()
{
    // The notes on onelist and listelements describe the branch order in execute(), so the two
    // must change together.
    std::cout << "Create e new table extracting rows from a data table. A multi-list is given in "
                 "ascii or binary format (unsigned long long int, or int), or, from yust a list "
                 "(see --onelist option). The multi-list has the following structure:\n"
              << "\n"
              << "\tNumber  NL of lists;\n"
              << "\t\tNL sequences of:\n"
              << "\t\t\t1) Number N0 of  elements in the list,\n"
              << "\t\t\t2) N0 element ids (numbers of rows).\n"
              << "\n"
              << "NL can be given with the --numberlists option: the file then does not hold it.\n"
              << "N0 can be given with the --listelements option (together with --numberlists): "
                 "the file then holds the ids only.\n"
              << "Usage: QuarnoFilters --op extractlist  --multilist filename_list [--binaryint] "
                 "[--asciilist] [--numberlists nl]  [--listelements n0] [--onelist] [--history] "
                 "[--historyfile filename.xml] [--out filename_out.bin] [--help] [--file] "
                 "inputFile.bin\n"
              << "\n"
              << "Example: QuarnoFilters --op extractlist  --multilist mylist.txt --asciilist  "
                 "--out list_extract.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--multilist File with the lists of ids (row numbers of the input table, first "
                 "row is 0).\n"
              << "--binaryint (optional) The binary list file holds 32 bit integers. Default: "
                 "unsigned 64 bit integers.\n"
              << "--asciilist (optional) The list file is a text file of decimal numbers. "
                 "Default: binary file.\n"
              << "--numberlists (optional) The number NL of lists; the file does not hold it.\n"
              << "--listelements (optional) The number N0 of ids of every list; the file holds "
                 "neither NL nor N0. Taken only with --numberlists.\n"
              << "--onelist (optional) The file is one list of ids only: every number is an id. "
                 "--numberlists and --listelements are ignored.\n"
              << "--out Output table filename. Default name is given.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
