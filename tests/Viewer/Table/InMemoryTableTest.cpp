// Tables handed to the viewer in memory by a host program: what the option
// setter takes over, what it refuses, and that the images are those of the
// same table read from a file.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Table/InMemoryTable.h"
#include "Options/OptionsSetter.h"
#include "Series/ViewerRun.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

using quarno::InMemoryTable;

// Plays the host program: it owns the values, and the record only points at them. It must outlive
// every setter and every set of options made from the record. A copy of it would hold a record
// that still points into the columns of the original.
struct HostTable {
    // Must not grow or shrink once the record is filled, because a reallocation would leave the
    // record's pointers dangling.
    std::vector<std::vector<float>> columns;
    InMemoryTable record;

    // Needs at least as many value vectors as names, and no more names than the record has slots.
    // The row count comes from the first column alone, so the columns must have equal lengths.
    HostTable(const std::vector<std::string>& names, std::vector<std::vector<float>> values)
        : columns(std::move(values))
    {
        record.internalColumnCount = static_cast<int>(names.size());
        record.internalRows = columns.empty() ? 0 : static_cast<int>(columns[0].size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            // strncpy adds no terminator when a name reaches the limit. The last byte of the slot
            // is left untouched and has to be zero already for such a name to end there.
            std::strncpy(record.internalColumnNames[i], names[i].c_str(),
                         InMemoryTable::kNameLength - 1);
            record.internalColumns[i] = columns[i].data();
        }
    }
    // The three cell counts should multiply to the number of rows, as 2, 1, 1 do for two rows; a
    // later check compares them.
    void markVolume(double nx, double ny, double nz)
    {
        // The flags are stored from index 0, while attribute numbers start at kFirstAttribute,
        // hence the subtraction.
        record.attributeSet[InMemoryTable::kVolumeAttribute - InMemoryTable::kFirstAttribute] = 1;
        record.internalCompSize[0] = nx;
        record.internalCompSize[1] = ny;
        record.internalCompSize[2] = nz;
    }
};

// After a record is accepted, the options describe it as they would a table file, with "NoFileApi"
// in place of a file name. The columns are reached in two steps: the name gives an index, and the
// index gives the slot with the host's own pointer.
TEST(InMemoryTable, WhatTheSetterTakesOver)
{
    HostTable xyz({"X", "Y", "Z"}, {{1, 2}, {3, 4}, {5, 6}});
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    ASSERT_TRUE(setter.setInternalData(&xyz.record));
    EXPECT_TRUE(setter.internalData());
    const quarno::QuarnoServerOptions options = setter.returnOptions();
    EXPECT_EQ(options.inputFile, "NoFileApi");
    EXPECT_EQ(options.nRows, 2);
    EXPECT_EQ(options.nCols, 3);
    EXPECT_TRUE(options.dataInMemory);
    // Shared, not copied.
    EXPECT_EQ(options.memoryColumns->slot(options.memoryColumnIndex.at("Y")),
              xyz.columns[1].data());
    EXPECT_EQ(errors.str(), "");

    // A name given twice stands for its first column.
    HostTable twice({"X", "X", "Z"}, {{1}, {2}, {3}});
    quarno::OptionsSetter second(errors, notices);
    ASSERT_TRUE(second.setInternalData(&twice.record));
    const quarno::QuarnoServerOptions secondOptions = second.returnOptions();
    // Comparing addresses tells the two X columns apart, which comparing names could not.
    EXPECT_EQ(secondOptions.memoryColumns->slot(secondOptions.memoryColumnIndex.at("X")),
              twice.columns[0].data());
}

// Each refusal must leave the setter without internal data and give exactly one message. Columns
// are counted from 0 in the messages: a record that claims four columns but fills three fails at
// column 3.
TEST(InMemoryTable, RefusedRecords)
{
    struct Case {
        const char* name;
        std::vector<std::string> names;
        bool volume;
        int columnCount; // -1: as many as names
        std::string error;
    };
    const std::vector<Case> cases = {
        {"two columns, no volume", {"X", "Y"}, false, -1,
         "Invalid 3D data table. Check for SET_VOLUME OPTION\n"},
        {"more columns than the record holds", {"X", "Y", "Z"}, false, 21,
         "Invalid in-memory table: 21 columns (at most 20)\n"},
        {"a column without values", {"X", "Y", "Z"}, false, 4,
         "Invalid in-memory table: column 3 has no values\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One value in each column gives a valid row count of 1, so a refusal can only come from
        // the columns.
        HostTable table(c.names, std::vector<std::vector<float>>(c.names.size(), {1.0f}));
        if (c.volume)
            table.markVolume(1, 1, 1);
        // The count is changed after the constructor has run. That way a count of 21 is only
        // claimed, and nothing is written beyond the record's 20 slots.
        if (c.columnCount >= 0)
            table.record.internalColumnCount = c.columnCount;
        std::ostringstream errors, notices;
        quarno::OptionsSetter setter(errors, notices);
        EXPECT_FALSE(setter.setInternalData(&table.record));
        EXPECT_FALSE(setter.internalData());
        EXPECT_EQ(errors.str(), c.error);
    }

    // Two columns make a volume of two fields.
    HostTable fields({"rho", "T"}, {{1, 2}, {3, 4}});
    fields.markVolume(2, 1, 1);
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    EXPECT_TRUE(setter.setInternalData(&fields.record));
    EXPECT_EQ(setter.returnOptions().compSize, (std::array<double, 3>{2, 1, 1}));
}

// The unchanged options have to pass first. Each row then breaks one thing, so its message can
// only come from that change.
TEST(InMemoryTable, ColumnsTheRunNamesMustBeThere)
{
    HostTable xyz({"X", "Y", "Z"}, {{1, 2}, {3, 4}, {5, 6}});
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    ASSERT_TRUE(setter.setInternalData(&xyz.record));
    quarno::QuarnoServerOptions options = setter.returnOptions();
    options.xField = "X";
    options.yField = "Y";
    options.zField = "Z";
    EXPECT_TRUE(quarno::checkInMemoryColumns(options, errors));

    struct Case {
        const char* name;
        void (*change)(quarno::QuarnoServerOptions&);
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an unknown colour column", [](quarno::QuarnoServerOptions& o) { o.colorScalar = "M"; },
         "The in-memory table has no column named M\n"},
        {"an axis not named", [](quarno::QuarnoServerOptions& o) { o.zField = "none"; },
         "The in-memory table needs a column named for the z axis\n"},
        {"cells that do not make the rows",
         [](quarno::QuarnoServerOptions& o) {
             // 2 x 2 x 1 makes 4 cells, but the table has 2 rows.
             o.volume = "yes";
             o.compSize = {2, 2, 1};
         },
         "Invalid in-memory volume: 2 x 2 x 1 cells for 2 rows\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so that one row's change does not reach the next row.
        quarno::QuarnoServerOptions changed = options;
        c.change(changed);
        std::ostringstream message;
        EXPECT_FALSE(quarno::checkInMemoryColumns(changed, message));
        EXPECT_EQ(message.str(), c.error);
    }
}

// Draws the same table twice, once by the viewer program from a file and once in this process from
// memory, and requires identical image files.
TEST(InMemoryTable, ImagesAreThoseOfTheSameTableFromAFile)
{
    std::vector<std::vector<float>> columns = quarno_test::cloudColumns(3000);
    std::vector<float> mass;
    // M is 2 plus the third column, so the colour differs between points and depends on the right
    // column being read.
    for (std::size_t i = 0; i < columns[0].size(); ++i)
        mass.push_back(2.0f + columns[2][i]);
    columns.push_back(mass);
    quarno_test::ScratchDir dir;
    quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z", "M"}, columns);
    // The list ends with --out, so whoever uses it must append the output name first and the input
    // name directly after it.
    const std::vector<std::string> options = {"--x", "X", "--y", "Y", "--z", "Z", "--color",
                                              "--colorscalar", "M", "--nodefault", "--out"};

    std::vector<std::string> fromFile = options;
    // The program runs inside the scratch directory, so relative names are enough. The in-memory
    // run below stays in the test's own directory and needs the full path for its output.
    fromFile.insert(fromFile.end(), {"file", "t.bin"});
    const quarno_test::ProgramRun run = quarno_test::runViewerProgram(fromFile, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // Has to stay alive until the images are written, because the run reads the values through the
    // record's pointers.
    HostTable host({"X", "Y", "Z", "M"}, columns);
    std::ostringstream errors, notices;
    quarno::OptionsSetter setter(errors, notices);
    // The table is handed over before the options are parsed, and "NoFileApi" as the input name
    // then refers to it.
    ASSERT_TRUE(setter.setInternalData(&host.record));
    std::vector<std::string> inMemory = options;
    inMemory.insert(inMemory.end(), {dir.file("memory"), "NoFileApi"});
    ASSERT_EQ(setter.parseOption(inMemory), 0) << errors.str();
    quarno::ViewerRun viewerRun(setter.returnOptions(), setter.historyEntries(),
                                setter.cycleFrames(), errors);
    EXPECT_EQ(viewerRun.images(), 0) << errors.str();
    EXPECT_EQ(viewerRun.imagesWritten(), std::vector<std::string>{dir.file("memory.png")});
    const std::string expected = quarno_test::readFile(dir.file("file.png"));
    // Guards the comparison below: two empty results would count as equal images.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(quarno_test::readFile(dir.file("memory.png")), expected);
}

} // namespace
