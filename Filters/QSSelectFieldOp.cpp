/*
 * Copies the rows of one table that meet a set of field limits into a new table and, on request,
 * writes their input row numbers to a list file. The execute method settles the options and names,
 * sizes the chunk buffers and then reads the input twice: countSelectedRows totals the passing
 * rows, and that total sizes the output table before the second pass copies them. Both passes
 * share limitsList, mode, fArray, passing and chunkRows, so these must be set before the first
 * read. RowIdList receives its entries inside the copying pass, in step with the rows written. The
 * outputs are committed last, after the copied rows have been checked against the count.
 */
#include "QSSelectFieldOp.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>

#include "QSTable.h"
#include "TextFormat.h"

namespace quarno {

namespace {

const char* const kPrefix = "qsselectfieldop: ";

// "_", a random number, the local time as "%Y%m%d%H%M%S" and "_": names the
// default row-id list file, unique enough between runs started in the same
// second.
std::string runTag()
{
    std::random_device device;
    std::mt19937 generator(device());
    // The lower bound of 0 keeps a minus sign out of the file name.
    std::uniform_int_distribution<int32_t> draw(0, 2147483647);
    return "_" + std::to_string(draw(generator)) + secondsStamp() + "_";
}

enum class ListFormat { Unsigned64, Int32, Ascii };

ListFormat listFormatFromOption(const std::string& value)
{
    if (value == "int")
        return ListFormat::Int32;
    if (value == "ascii")
        return ListFormat::Ascii;
    // Any other text ends here, "uns" as well as an empty or misspelled value, so an unknown
    // format is not an error.
    return ListFormat::Unsigned64;
}

// The row-id list file: the input row numbers of the selected rows, in
// output order, with no header. Its place is claimed with the run's outputs,
// which remove it again unless the run is committed.
class RowIdList {
public:
    // Written at writeTo until the run puts it in place.
    bool create(const std::string& listPath, const std::string& writeTo, ListFormat listFormat)
    {
        // The path is kept for the messages, which name the file the user asked for; the data
        // itself goes to writeTo.
        path = listPath;
        format = listFormat;
        created = writer.create(writeTo);
        if (!created)
            std::cerr << kPrefix << "Cannot create list file " << path << std::endl;
        return created;
    }

    // false (after one line) for a row number the list format cannot hold.
    bool add(uint64_t id)
    {
        // The two binary formats write the number in the machine's own byte order with nothing
        // between entries. Row 7 takes 8 bytes as Unsigned64, 4 bytes as Int32 and the two
        // characters "7" and newline as Ascii.
        switch (format) {
        case ListFormat::Unsigned64:
            writer.append(reinterpret_cast<const char*>(&id), sizeof id);
            break;
        case ListFormat::Int32: {
            // Row 2147483647 is the last one that fits; 2147483648 would turn negative in the cast
            // below, so it is refused instead.
            if (id > static_cast<uint64_t>(INT32_MAX)) {
                std::cerr << kPrefix << "Row " << id
                          << " does not fit the int list format (use --format uns). Operation "
                             "aborted."
                          << std::endl;
                return false;
            }
            const int32_t value = static_cast<int32_t>(id);
            writer.append(reinterpret_cast<const char*>(&value), sizeof value);
            break;
        }
        case ListFormat::Ascii:
            writer.appendUnsigned(id);
            writer.append('\n');
            break;
        }
        return true;
    }

    bool close()
    {
        // The appends in add are not checked one by one, so the result of this close decides
        // whether the list counts as written.
        if (writer.close())
            return true;
        std::cerr << kPrefix << "Cannot write list file " << path << std::endl;
        return false;
    }

    void commit() { committed = true; }

private:
    BufferedFileWriter writer;
    std::string path;
    ListFormat format = ListFormat::Unsigned64;
    bool created = false;
    bool committed = false;
};

// true (after a message) when the list file would overwrite the output table.
bool listNamesTheOutput(const std::string& listPath, const std::string& outName)
{
    // A table occupies two names, the data file and its ".head" companion. With an output of
    // sel.bin, both sel.bin and sel.bin.head are refused as list names.
    if (listPath != outName && listPath != outName + ".head")
        return false;
    std::cerr << kPrefix << "The list file " << listPath << " is the output table " << outName
              << ". Operation aborted." << std::endl;
    return true;
}

} // namespace

// Reads just the columns named in the limits, which spares this pass the others. Each is read into
// the buffer at its own column index, because countPassingRows is handed the whole of fArray and
// not the shorter list of targets. The buffers of the remaining columns hold nothing meaningful
// during this pass.
bool QSSelectFieldOp::countSelectedRows(QSTable& input, uint64_t& selected)
{
    const std::vector<uint32_t> limited = limitColumns(limitsList);
    std::vector<float*> targets;
    for (uint32_t c : limited)
        targets.push_back(fArray[c]);
    selected = 0;
    return forEachChunk(input.getNumberOfRows(), chunkRows, [&](uint64_t from, uint64_t to) {
        // Both ends of the span are included: rows 0 to 9999 make 10000.
        const uint64_t rows = to - from + 1;
        // A read that returns fewer rows than asked for counts as a failure, since the rest of the
        // buffer would hold values from elsewhere.
        if (input.getColumn(limited.data(), static_cast<uint32_t>(limited.size()), from, to,
                            targets.data()) != static_cast<int32_t>(rows))
            return false;
        selected += countPassingRows(limitsList, mode, fArray.data(), static_cast<uint32_t>(rows),
                                     passing.get());
        return true;
    });
}

bool QSSelectFieldOp::execute()
{
    QSTable* input = tables.empty() ? nullptr : tables[0];
    if (!input) {
        std::cerr << kPrefix << "No input table is given" << std::endl;
        return false;
    }
    const std::string tag = runTag();
    if (input->getIsVolume()) {
        std::cerr << kPrefix << "operation not allowed: a volume is selected" << std::endl;
        return false;
    }
    mode = limitModeFromOption(getParameterAsString("operator"));
    if (isOptionMissing(*this, "limits")) {
        std::cerr << kPrefix << "No file with field limits is given" << std::endl;
        return false;
    }
    // A file without a usable record fails here, after the reader's line.
    if (!parseLimitsFile(getParameterAsString("limits"), *input, limitsList))
        return false;

    const std::string outName = isOptionMissing(*this, "out")
                                    ? stampedOutputName(input->getLocator(), "_selectfield_")
                                    : withBinSuffix(getParameterAsString("out"));
    const std::string limitsPath = getParameterAsString("limits");
    // The names are checked before any output is claimed, so that a run cannot replace a table it
    // is reading or its own limits file.
    if (outputNamesAnInput(kPrefix, outName, tables) ||
        outputNamesFile(kPrefix, outName, limitsPath, "limits file"))
        return false;
    const bool writesList = isParameterPresent("outlist");
    std::string listPath;
    ListFormat listFormat = ListFormat::Unsigned64;
    if (writesList) {
        // The option given without a value still asks for a list, under the default name built
        // from the run's tag.
        listPath =
            isOptionMissing(*this, "outlist") ? "list_" + tag : getParameterAsString("outlist");
        listFormat = listFormatFromOption(getParameterAsString("format"));
        if (outputNamesAnInput(kPrefix, listPath, tables) || listNamesTheOutput(listPath, outName) ||
            outputNamesFile(kPrefix, listPath, limitsPath, "limits file"))
            return false;
    }

    const uint64_t rows = input->getNumberOfRows();
    columnCount = input->getNumberOfColumns();
    // Room is needed for every input column, not just the limited ones, because the copying pass
    // reads whole rows into the same buffers.
    if (!allocateSelectionChunk(*this, rows, columnCount, chunkRows, fArray, passing))
        return false;

    uint64_t selected = 0;
    // Counting comes before the outputs are claimed, so a read that fails here ends the run
    // without touching them.
    if (!countSelectedRows(*input, selected))
        return false;

    RunOutputs outputs(outFilenames);
    if (!outputs.addTable(outName))
        return false;
    RowIdList list;
    // The order matters: the list's place is claimed first, and only then is writePath asked where
    // to create it.
    if (writesList && (!outputs.addSideFile(listPath) || !list.create(listPath, outputs.writePath(listPath), listFormat)))
        return false;
    std::vector<std::string> names;
    for (uint32_t c = 0; c < columnCount; ++c)
        names.push_back(input->getColName(c));
    QSTable output;
    // A count of 0 is not an error: the table is set up with no rows and the copying pass then
    // finds nothing to write.
    setupOutputTable(output, outputs.writePath(outName), selected, names);
    // Input and output have the same columns in the same order, so this one list of 0, 1, 2 and so
    // on serves both the reads and the writes.
    std::vector<uint32_t> colList(columnCount);
    for (uint32_t c = 0; c < columnCount; ++c)
        colList[c] = c;
    // The next free row of the output, and at the end the number of rows copied.
    uint64_t outRow = 0;
    const auto copyChunk = [&](uint64_t from, uint64_t to) {
        const uint32_t chunk = static_cast<uint32_t>(to - from + 1);
        if (input->getColumn(colList.data(), columnCount, from, to, fArray.data()) !=
            static_cast<int32_t>(chunk))
            return false;
        const uint32_t n = selectPassingRows(limitsList, mode, fArray.data(), chunk, passing.get());
        if (n == 0)
            return true;
        // The output has room for exactly the counted rows, and a write past them would run beyond
        // the column's own space. With 5 rows counted and 4 written, a chunk that yields 2 more
        // stops the run.
        if (outRow + n > selected) {
            std::cerr << kPrefix << "The input table " << input->getLocator()
                      << " changed while it was read. Operation aborted." << std::endl;
            return false;
        }
        // Each column's selected rows to the front of its own buffer: a
        // position is never below the slot it moves to.
        if (n < chunk) {
            const uint32_t* positions = passing.get();
            for (uint32_t c = 0; c < columnCount; ++c) {
                float* values = fArray[c];
                for (uint32_t k = 0; k < n; ++k)
                    values[k] = values[positions[k]];
            }
        }
        // The last row is included, so 3 rows starting at output row 100 fill 100 to 102. The
        // early return for n equal to 0 keeps this end from falling below its start.
        if (output.putColumn(colList.data(), columnCount, outRow, outRow + n - 1, fArray.data()) !=
            static_cast<int32_t>(n))
            return false;
        // The entries in passing count from the start of the chunk, so the chunk's first row is
        // added: position 7 in a chunk that begins at row 20000 is input row 20007. Compacting the
        // columns leaves passing itself unchanged, which is why it can still be used here.
        if (writesList)
            for (uint32_t k = 0; k < n; ++k)
                if (!list.add(from + passing[k]))
                    return false;
        outRow += n;
        return true;
    };
    const auto copyRows = [&] {
        if (!forEachChunk(rows, chunkRows, copyChunk))
            return false;
        // The check inside copyChunk catches too many rows; this one catches too few, which would
        // leave the end of each output column unfilled.
        if (outRow != selected) {
            std::cerr << kPrefix << "The input table " << input->getLocator()
                      << " changed while it was read. Operation aborted." << std::endl;
            return false;
        }
        // The list is closed as part of the copy, so that a failure to write it fails the run
        // before anything is committed.
        return !writesList || list.close();
    };
    if (!writeTableDataFirst(kPrefix, output, copyRows))
        return false;
    list.commit();
    return outputs.commit();
}

void QSSelectFieldOp::printHelp()
{
    std::cout << "Create e new table using limits on one or more fields of a data table\n"
              << "\n"
              << "Usage: QuarnoFilters --op selfield  --limits filename_limits [--operator "
                 "AND/OR] [--outlist list_filename] [--format uns/int/ascii] [--out "
                 "filename_out.bin] [--history] [--historyfile filename.xml] [--help] [--file] "
                 "inputFile.bin\n"
              << "Example: QuarnoFilters --op selfield --limits limitsfile.txt --operator AND "
                 "--out filename_out.bin --file inputFile.bin\n"
              << "Note:\n"
              << "--limits A file that has three columns: a valid column name and an interval "
                 "that indicate the  limits. The word unlimited leaves a side of the interval "
                 "open.\n"
              << "--operator Limits on all field listed in --limits option file are combined by "
                 "default with logic AND operator. If this option is given with OR value the "
                 "field limits are combined with logic OR operator \n"
              << "--out Output table filename. Default name is given.\n"
              << "--outlist (optional) Create a file with the list of the selected rows (row "
                 "numbers of the input table, first row is 0). Default name is given.\n"
              << "--format (optional) Format of the list file: uns unsigned 64 bit integers "
                 "(default), int 32 bit integers, ascii one number per line.\n"
              << kHelpHistory << "\n"
              << kHelpHistoryFile << "\n"
              << kHelpFile << "\n"
              << kHelpHelp << std::endl;
}

} // namespace quarno
