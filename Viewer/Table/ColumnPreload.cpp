/*
 * Reads the columns that the record's name fields ask for out of the binary data file and hands
 * them to the record as one new ColumnMemory. preloadColumns has collectColumns map the names to
 * columns, checks the total against the cap, and then reads column by column. The record receives
 * the memory and its name index after the last column has been read, so a failure partway leaves
 * no half-filled set in use.
 */
#include "Table/ColumnPreload.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// Pointers to members, so that one constant table serves any record. Each pair must join a name to
// the index field that resolveColumns fills for it.
struct NamedColumn {
    std::string QuarnoServerOptions::*name;
    int QuarnoServerOptions::*index;
};

// A name field missing here is not loaded, and its name gets no entry in memoryColumnIndex.
// checkInMemoryColumns lists the same fields for tables handed over in memory, so a new field
// belongs in both.
const NamedColumn kNamedColumns[] = {
    {&QuarnoServerOptions::xField, &QuarnoServerOptions::xColumn},
    {&QuarnoServerOptions::yField, &QuarnoServerOptions::yColumn},
    {&QuarnoServerOptions::zField, &QuarnoServerOptions::zColumn},
    {&QuarnoServerOptions::vxField, &QuarnoServerOptions::vxColumn},
    {&QuarnoServerOptions::vyField, &QuarnoServerOptions::vyColumn},
    {&QuarnoServerOptions::vzField, &QuarnoServerOptions::vzColumn},
    {&QuarnoServerOptions::colorScalar, &QuarnoServerOptions::colorScalarColumn},
    {&QuarnoServerOptions::radiusScalar, &QuarnoServerOptions::radiusScalarColumn},
    {&QuarnoServerOptions::heightScalar, &QuarnoServerOptions::heightScalarColumn},
    {&QuarnoServerOptions::vRenderingField, &QuarnoServerOptions::vRenderingFieldColumn},
    {&QuarnoServerOptions::sliceField, &QuarnoServerOptions::sliceFieldColumn},
    {&QuarnoServerOptions::isosurfaceField, &QuarnoServerOptions::isosurfaceFieldColumn},
    {&QuarnoServerOptions::kaleiroHsmlField, &QuarnoServerOptions::kaleiroHsmlColumn},
    {&QuarnoServerOptions::kaleiroColorField, &QuarnoServerOptions::kaleiroColorColumn},
    {&QuarnoServerOptions::kaleiroIntensityField, &QuarnoServerOptions::kaleiroIntensityColumn},
    {&QuarnoServerOptions::kaleiroSmoothField, &QuarnoServerOptions::kaleiroSmoothColumn},
    {&QuarnoServerOptions::kaleiroIField, &QuarnoServerOptions::kaleiroIColumn},
    {&QuarnoServerOptions::kaleiroC1Field, &QuarnoServerOptions::kaleiroC1Column},
    {&QuarnoServerOptions::kaleiroC2Field, &QuarnoServerOptions::kaleiroC2Column},
    {&QuarnoServerOptions::kaleiroC3Field, &QuarnoServerOptions::kaleiroC3Column},
};

// The column a name stands for: the one its index field holds when that
// column carries the name (what resolution found, also for vectors, where a
// later column wins), else the first column of that name; -1 for none.
int columnOf(const QuarnoServerOptions& options, const std::string& name, int index)
{
    const int count = std::min(options.nCols, static_cast<int>(options.columnNames.size()));
    // With columns "vx", "m", "VX", vector resolution leaves index 2 for "vx"; column 2 carries
    // the name, so 2 is returned, where the search below would give 0. An index left over from a
    // name that was not resolved fails this test or the range check.
    if (index >= 0 && index < count &&
        iCompare(options.columnNames[static_cast<std::size_t>(index)], name) == 0)
        return index;
    for (int column = 0; column < count; ++column) {
        if (iCompare(options.columnNames[static_cast<std::size_t>(column)], name) == 0)
            return column;
    }
    return -1;
}

void reportNoPreload(const std::string& name, const char* reason, std::ostream& errors)
{
    errors << "Severe Warning: wrong read of data, " << name << reason
           << " No data will be pre read. Error can occur." << std::endl;
}

// Name to column for every name in use; false after the message when a name
// is no column or stands for two different columns.
bool collectColumns(const QuarnoServerOptions& options, std::map<std::string, int>& columns,
                    std::ostream& errors)
{
    for (const NamedColumn& field : kNamedColumns) {
        const std::string& name = options.*field.name;
        if (name == "none")
            continue;
        const int column = columnOf(options, name, options.*field.index);
        // Resolution keeps a colour name that is no column, with just a warning, so such a name
        // can still arrive here and stops the whole preload.
        if (column < 0) {
            reportNoPreload(name, " is not in the in table.", errors);
            return false;
        }
        const auto [entry, added] = columns.emplace(name, column);
        // The memory is looked up by name, so one name can lead to one slot only. With columns
        // "vx", "m", "vx", the vector component resolves to 2 but a colour scalar "vx" to 0, and
        // the preload is refused.
        if (!added && entry->second != column) {
            reportNoPreload(name, " names two columns.", errors);
            return false;
        }
    }
    return true;
}

bool readColumn(std::ifstream& data, int column, int rows, std::vector<float>& values)
{
    // The file holds whole columns one after another, without a header: with 1000 rows, column 2
    // starts at byte 8000. The product is taken in 64 bits because offsets can pass the range of
    // int. rows must not be negative here; the cap check in preloadColumns sees to that.
    const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * sizeof(float);
    data.seekg(static_cast<std::streamoff>(static_cast<std::uint64_t>(column) * bytes));
    values.resize(static_cast<std::size_t>(rows));
    data.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(bytes));
    // A failed seek also ends here as false, since the read then extracts nothing. Zero rows
    // succeed with an empty column.
    return data.good() && static_cast<std::uint64_t>(data.gcount()) == bytes;
}

} // namespace

int preloadColumns(QuarnoServerOptions& options, std::ostream& errors)
{
    if (!options.preloadData)
        return -1;
    // Cleared before the first check that can fail, so that the error returns below leave it
    // false.
    options.dataInMemory = false;
    std::ifstream data(options.inputFile, std::ios::binary);
    if (!data.is_open()) {
        errors << "Error: binary data does not exist" << std::endl;
        return -1;
    }
    std::map<std::string, int> columnOfName;
    if (!collectColumns(options, columnOfName, errors))
        return -1;
    std::set<int> distinctColumns;
    for (const auto& named : columnOfName)
        distinctColumns.insert(named.second);
    // A negative row count compares as a huge one, so it loads nothing.
    const std::uint64_t values =
        static_cast<std::uint64_t>(distinctColumns.size()) *
        static_cast<std::uint64_t>(static_cast<std::int64_t>(options.nRows));
    // Distinct columns count, not names: 20 columns of 20000000 rows make exactly 400000000 values
    // and still load. With no name in use the product is 0 and the load succeeds with an empty
    // memory.
    if (values > static_cast<std::uint64_t>(kMaxPreloadValues))
        return -1;

    // Slots follow the names' order; a column named twice shares its slot.
    auto memory = std::make_shared<ColumnMemory>();
    // If "a" and "c" both stand for column 5 and "b" for column 2, two columns are read, and "a"
    // and "c" end up with the same slot.
    std::map<int, int> slotOfColumn;
    try {
        for (const auto& named : columnOfName) {
            const int column = named.second;
            if (slotOfColumn.count(column) != 0)
                continue;
            std::vector<float> columnValues;
            // Every pipe would fail on it as well: the run ends here, after
            // this one line.
            if (!readColumn(data, column, options.nRows, columnValues)) {
                errors << "Error: binary data " << options.inputFile
                       << " is shorter than its header says. No data will be pre read."
                       << std::endl;
                return kDataFileShort;
            }
            if (options.needSwap)
                swapFloatsInPlace(columnValues.data(), columnValues.size());
            slotOfColumn[column] = memory->addOwned(std::move(columnValues));
        }
    } catch (const std::bad_alloc&) {
        errors << "Error: not enough memory to pre read " << options.inputFile
               << ". No data will be pre read." << std::endl;
        return -1;
    }

    options.memoryColumnIndex.clear();
    // Every column has a slot by now, because the loop above stored one for each or returned. The
    // old entries had to go first, as they refer to the memory being replaced.
    for (const auto& [name, column] : columnOfName)
        options.memoryColumnIndex[name] = slotOfColumn[column];
    options.memoryColumns = std::move(memory);
    options.dataInMemory = true;
    return 0;
}

} // namespace quarno
