/*
 * Checks which columns preloadColumns brings into memory for an options record, in which slots and
 * byte order, and when it refuses. PreloadTable writes a small binary file and a record that
 * describes it; a test then fills in field names and column numbers by hand, as option resolution
 * would, and calls preload(). That call changes the record, so fields must be set before it and
 * the slots looked at after it. A success returns 0. A refusal returns -1, or -2 when the file is
 * too short for its row count, and leaves no data in memory.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Table/ColumnPreload.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno::QuarnoServerOptions;
using quarno_test::floatBytes;
using quarno_test::rawBytes;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// A resolved record over a data file of the given columns (each rows long),
// written in little-endian order unless bigEndian.
class PreloadTable {
public:
    // Needs at least one column, since the row count is taken from the first. The others must be
    // equally long, or the record would not describe the file.
    PreloadTable(const std::vector<std::string>& names,
                 const std::vector<std::vector<float>>& columns, bool bigEndian = false)
    {
        options.inputFile = dir_.file("t.bin");
        options.columnNames = names;
        options.nCols = static_cast<int>(names.size());
        options.nRows = static_cast<int>(columns[0].size());
        // The record must tell the byte order the file was written in; both come from the same
        // flag, so they cannot disagree.
        options.needSwap = bigEndian;
        std::string bytes;
        // Columns lie one after another, not row by row. With three rows of four-byte values,
        // column 0 takes bytes 0 to 11 and column 3 starts at byte 36.
        for (const std::vector<float>& column : columns) {
            if (bigEndian)
                bytes += rawBytes(std::vector<double>(column.begin(), column.end()), 4, true);
            else
                bytes += floatBytes(column);
        }
        writeFile(options.inputFile, bytes);
    }

    // Works on the public record as the test left it. The messages are replaced at each call, so
    // they belong to the last one alone.
    int preload()
    {
        std::ostringstream stream;
        const int result = quarno::preloadColumns(options, stream);
        errors = stream.str();
        return result;
    }

    // The values held for a name; empty when the name has no slot.
    std::vector<float> held(const std::string& name) const
    {
        // Goes from the name to a slot number and from there to the values. Names are looked up
        // exactly as the option gave them, so "ra" and "RA" are different keys here.
        const auto found = options.memoryColumnIndex.find(name);
        if (found == options.memoryColumnIndex.end() || !options.memoryColumns)
            return {};
        const float* values = options.memoryColumns->slot(found->second);
        // A slot does not tell its length; the record's row count does. The values are copied out
        // so that they compare directly with a column.
        return values ? std::vector<float>(values, values + options.nRows) : std::vector<float>{};
    }

    // Open to the tests, which change it between construction and preload() to describe the case
    // they need.
    QuarnoServerOptions options;
    std::string errors;

private:
    // Kept as a member so that the data file exists for as long as the record points to it.
    ScratchDir dir_;
};

// No value occurs in two columns, so a column loaded in place of another is noticed at once.
const std::vector<std::vector<float>> kColumns = {
    {1, 2, 3}, {10, 20, 30}, {100, 200, 300}, {-1, -2, -3}};

TEST(ColumnPreload, AxesAndScalars)
{
    // The axes are crossed on purpose: the y axis takes column "x" and the x axis column "y".
    // Values are held under the column's name and not under the axis that asked for it.
    PreloadTable table({"x", "y", "z", "m"}, kColumns);
    table.options.xField = "y";
    table.options.xColumn = 1;
    table.options.yField = "x";
    table.options.yColumn = 0;
    table.options.zField = "m";
    table.options.zColumn = 3;
    table.options.colorScalar = "m"; // named twice: held once
    ASSERT_EQ(table.preload(), 0);
    EXPECT_EQ(table.errors, "");
    EXPECT_TRUE(table.options.dataInMemory);
    // Four uses name three different columns, so there are three slots.
    EXPECT_EQ(table.options.memoryColumns->slotCount(), 3);
    // Slots follow the names' order.
    EXPECT_EQ(table.options.memoryColumnIndex,
              (std::map<std::string, int>{{"m", 0}, {"x", 1}, {"y", 2}}));
    EXPECT_EQ(table.held("y"), kColumns[1]);
    EXPECT_EQ(table.held("x"), kColumns[0]);
    EXPECT_EQ(table.held("m"), kColumns[3]);
}

// The memory holds the column that resolution chose for a name: a name
// given in other case, and the first of two equal names.
TEST(ColumnPreload, LoadsTheResolvedColumn)
{
    // The second and third columns share a name but not their values, which shows which of the two
    // was loaded.
    PreloadTable table({"RA", "a", "a"}, {kColumns[0], kColumns[1], kColumns[2]});
    table.options.xField = "ra";
    table.options.xColumn = 0;
    table.options.yField = "a";
    table.options.yColumn = 1;
    table.options.zField = "A";
    table.options.zColumn = 1;
    ASSERT_EQ(table.preload(), 0);
    EXPECT_EQ(table.held("ra"), kColumns[0]);
    EXPECT_EQ(table.held("a"), kColumns[1]);
    EXPECT_EQ(table.held("A"), kColumns[1]);
    // Three names but two slots: "a" and "A" both resolved to column 1 and share its values.
    EXPECT_EQ(table.options.memoryColumns->slotCount(), 2);
}

TEST(ColumnPreload, NamesOutsideTheirSwitchAreLoaded)
{
    PreloadTable table({"x", "y", "z", "vx"}, kColumns);
    // No column number is set with the name, so the preload has to find the column itself. It does
    // so without regard to case, as "VX" gets the values of "vx".
    table.options.vxField = "VX"; // the vector switch is off: never resolved
    ASSERT_EQ(table.preload(), 0);
    EXPECT_EQ(table.held("VX"), kColumns[3]);
}

TEST(ColumnPreload, BigEndianDataIsSwapped)
{
    // The values have fractions and very different sizes, so bytes left in the wrong order would
    // not give the same numbers.
    PreloadTable table({"x", "y", "z"}, {{1.5f, -2.25f}, {3, 4}, {5e-3f, 6e7f}}, true);
    table.options.xField = "z";
    table.options.xColumn = 2;
    ASSERT_EQ(table.preload(), 0);
    // Exact equality is right here, because swapping bytes loses no precision.
    EXPECT_EQ(table.held("z"), (std::vector<float>{5e-3f, 6e7f}));
}

TEST(ColumnPreload, NothingNamedHoldsNothing)
{
    // No field is named, which is not an error: the call succeeds and the record counts as being
    // in memory, with no slots.
    PreloadTable table({"x", "y", "z"}, {{1}, {2}, {3}});
    ASSERT_EQ(table.preload(), 0);
    EXPECT_TRUE(table.options.dataInMemory);
    EXPECT_EQ(table.options.memoryColumns->slotCount(), 0);
    EXPECT_TRUE(table.options.memoryColumnIndex.empty());
}

TEST(ColumnPreload, Refusals)
{
    const std::string noColumn = "Severe Warning: wrong read of data, temp is not in the in "
                                 "table. No data will be pre read. Error can occur.\n";
    // Results are -1 unless the case says otherwise. The expected text is compared in full, and an
    // empty one means that the refusal must be silent.
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*prepare)(QuarnoServerOptions& options);
        std::string errors; // PATH stands for the data file
        int result = -1;
    };
    const std::vector<Case> cases = {
        {"large-image runs preload nothing",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             o.preloadData = false;
         },
         ""},
        {"missing data file",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             o.inputFile += ".gone";
         },
         "Error: binary data does not exist\n"},
        {"a colour scalar that is no column",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             // The x axis alone could be loaded. One name without a column refuses the whole
             // preload.
             o.colorScalar = "temp";
         },
         noColumn},
        {"one name for two columns",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             o.xColumn = 0;
             o.vxField = "x";
             o.vxColumn = 3; // a vector takes the last column of a name
             // Now column 0 is "x" and column 3 is "X", equal when case is ignored. The axis wants
             // column 0 and the vector column 3, but a name can stand for only one slot.
             o.columnNames[3] = "X";
         },
         "Severe Warning: wrong read of data, x names two columns. No data will be pre read. "
         "Error can occur.\n"},
        {"a file shorter than its header",
         [](QuarnoServerOptions& o) {
             o.zField = "m";
             o.zColumn = 3;
             // Four rows are claimed where three were written. The file has 4 x 3 x 4 = 48 bytes,
             // and column 3 would now start at byte 48, right at its end.
             o.nRows = 4;
         },
         "Error: binary data PATH is shorter than its header says. No data will be pre "
         "read.\n",
         -2},
        {"more than the limit",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             o.yField = "y";
             o.zField = "z";
             o.colorScalar = "m";
             o.vxField = "vx";
             o.columnNames.push_back("vx");
             o.nCols = 5;
             // Five columns of this many rows are 500000000 values, one column more than the
             // limit. The file is tiny, so a result of -1 instead of -2 shows that the limit is
             // checked before the file's length.
             o.nRows = 100000000;
         },
         ""},
        {"a negative row count",
         [](QuarnoServerOptions& o) {
             o.xField = "x";
             // A negative count is refused without a message, before it could be used as a size.
             o.nRows = -1;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreloadTable table({"x", "y", "z", "m"}, kColumns);
        // Runs after the file was written, so it changes only the record; the file keeps its four
        // columns of three rows.
        c.prepare(table.options);
        EXPECT_EQ(table.preload(), c.result);
        std::string errors = c.errors;
        // The scratch path is known only at run time. It is put in after prepare, which may have
        // changed the file name.
        const std::size_t at = errors.find("PATH");
        if (at != std::string::npos)
            errors.replace(at, 4, table.options.inputFile);
        EXPECT_EQ(table.errors, errors);
        // After a refusal the record must not look half loaded, since readers of the data go by
        // this flag and the index.
        EXPECT_FALSE(table.options.dataInMemory);
        EXPECT_TRUE(table.options.memoryColumnIndex.empty());
    }
}

// Four columns of 100000000 rows are exactly the limit: the preload tries
// them (and finds the small file short), where five are refused unread.
TEST(ColumnPreload, LimitItselfIsLoaded)
{
    PreloadTable table({"x", "y", "z", "m"}, kColumns);
    table.options.xField = "x";
    table.options.yField = "y";
    table.options.zField = "z";
    table.options.colorScalar = "m";
    table.options.nRows = 100000000;
    // A result of -2 means the limit let the four columns through and the file's length stopped
    // them; -1 would mean that the limit itself had refused them.
    EXPECT_EQ(table.preload(), -2);
    EXPECT_NE(table.errors.find("is shorter than its header says"), std::string::npos);
}

} // namespace
