// The importer's record in the processing history: what of an import's
// options it keeps, and how it stands beside the other programs' records.

#include "ImportHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "HistoryRecords.h"
#include "HistoryXmlWriter.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::HistoryCommand;
using quarno_test::hasHistoryParam;
using quarno_test::HistoryParams;
using quarno_test::readFile;
using quarno_test::readHistoryCommands;
using quarno_test::readOnlyHistoryCommand;
using quarno_test::ScratchDir;

namespace {

// An import run with none of the optional options given.
ImportHistoryRecord importerRun()
{
    // Only the format and the input are filled in; the other fields keep the record's own
    // defaults. The "defaults" case below relies on this: it expects fformat as the single param,
    // the input being kept apart from the params.
    ImportHistoryRecord run;
    run.fformat = "ascii";
    run.inputFile = "in.txt";
    return run;
}

// The record is taken by value, so setting the history file here leaves the caller's copy as it
// was. The path comes from the caller's scratch directory, which keeps each test's history
// separate.
void recordImporterRun(const std::string& historyFile, ImportHistoryRecord run)
{
    run.historyFile = historyFile;
    writeImportHistory(run);
}

} // namespace

// The whole text is compared, not the parsed form, so indentation, the blank before each "/>", and
// the order of input, output and params are all pinned. A change in the writer's layout must be
// made here too.
TEST(ImportHistory, FirstRunCreatesTheWholeDocument)
{
    ScratchDir dir;
    ImportHistoryRecord run = importerRun();
    run.out = "out.bin";
    run.nPoints = 10;
    recordImporterRun(dir.file("hist.xml"), run);

    EXPECT_EQ(readFile(dir.file("hist.xml")),
              "<?xml version=\"1.0\" ?>\n"
              "<history>\n"
              "    <command value=\"QuarnoImporter\">\n"
              "        <input value=\"in.txt\" />\n"
              "        <output value=\"out.bin\" />\n"
              "        <param name=\"fformat\" value=\"ascii\" />\n"
              "        <param name=\"npoints\" value=\"10\" />\n"
              "    </command>\n"
              "</history>\n");
    // Recording only names out.bin and never creates it, and no helper file may be left beside the
    // history.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

// Three records from two writers go into one file. The parsed first record is kept before the
// others are added, so that the comparison at the end shows that appending left it unchanged.
TEST(ImportHistory, LaterRunsAppendAfterEarlierRecords)
{
    ScratchDir dir;
    const std::string hist = dir.file("hist.xml");
    recordImporterRun(hist, importerRun());
    const HistoryCommand first = readOnlyHistoryCommand(hist);

    // Both writers are unnamed temporaries, destroyed at the end of their own statement, so each
    // has finished with the file before the next line runs. The form with a filter name is
    // recorded as QuarnoFilters, the form without one as QuarnoViewer.
    HistoryXmlWriter(hist.c_str(), "histogram", {{"file", "a.qbt"}}, {"h.qbt"});
    HistoryXmlWriter(hist.c_str(), {{"file", "h.qbt"}, {"colortable", "gray"}}, {"img.png"});

    const std::vector<HistoryCommand> commands = readHistoryCommands(hist);
    // This must be an ASSERT: with fewer than three records the indexing below would run past the
    // end of the vector.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].value, "QuarnoImporter");
    EXPECT_EQ(commands[0].params, first.params);
    EXPECT_EQ(commands[1].value, "QuarnoFilters");
    EXPECT_EQ(commands[1].inputs, std::vector<std::string>{"a.qbt"});
    EXPECT_EQ(commands[2].value, "QuarnoViewer");
    EXPECT_EQ(commands[2].outputs, std::vector<std::string>{"img.png"});
    // The "file" entry given to the viewer's writer is absent here, so only colortable counts as a
    // param.
    EXPECT_EQ(commands[2].params, (HistoryParams{{"colortable", "gray"}}));
    // Finding the first and the last occurrence both at offset 0 means that there is exactly one
    // declaration and that it opens the file.
    EXPECT_EQ(readFile(hist).find("<?xml"), 0u);
    EXPECT_EQ(readFile(hist).rfind("<?xml"), 0u) << "declaration written once";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"hist.xml"});
}

TEST(ImportHistory, ImporterOutputIsRecordedAsOutputNeverAsParam)
{
    struct Case {
        std::optional<std::string> out;
        const char* expected;
    };
    // An unset output is recorded under the default table name rather than left out. A given one
    // is recorded as typed, with its directory and its blank, even though no such directory is
    // made here.
    const Case cases[] = {
        {std::nullopt, "QuarnoServerBinary.bin"},
        {"results/my table.bin", "results/my table.bin"},
        {"nopath", "nopath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScratchDir dir;
        ImportHistoryRecord run = importerRun();
        run.out = c.out;
        recordImporterRun(dir.file("hist.xml"), run);
        const HistoryCommand command = readOnlyHistoryCommand(dir.file("hist.xml"));
        EXPECT_EQ(command.outputs, std::vector<std::string>{c.expected});
        EXPECT_FALSE(hasHistoryParam(command, "out"));
    }
}

// Each case changes a fresh default record and lists the complete params expected, so an option
// recorded without need fails as surely as a missing one.
TEST(ImportHistory, ImporterRecordsOnlyOptionsThatDifferFromTheirDefaults)
{
    struct Case {
        const char* name;
        std::function<void(ImportHistoryRecord&)> change;
        HistoryParams expected;
    };
    // NaN is unequal to every value, itself included. The expected params hold the text "nan"
    // instead of the number, so they can still be compared with ==.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"defaults", [](ImportHistoryRecord&) {}, {{"fformat", "ascii"}}},
        {"volume with default grid",
         [](ImportHistoryRecord& r) { r.volume = true; },
         {{"compx", "0"}, {"compy", "0"}, {"compz", "0"}, {"fformat", "ascii"},
          {"sizex", "1"}, {"sizey", "1"}, {"sizez", "1"}, {"volume", ""}}},
        {"volume values in number notation",
         [](ImportHistoryRecord& r) {
             // Setting volume brings in all six grid numbers, even those at their defaults, as the
             // case above shows; without it none are recorded.
             r.volume = true;
             // Numbers keep six significant digits: 1234567 becomes 1.23457e+06. The exponent form
             // starts below 0.0001, so 0.0001 stays as it is while 0.0000001 becomes 1e-07.
             r.cellComp = {64, 0.5, 1234567};
             r.cellSize = {0.0001, 0.0000001, -2.25};
         },
         {{"compx", "64"}, {"compy", "0.5"}, {"compz", "1.23457e+06"}, {"fformat", "ascii"},
          {"sizex", "0.0001"}, {"sizey", "1e-07"}, {"sizez", "-2.25"}, {"volume", ""}}},
        {"switches by byte order of their names",
         [](ImportHistoryRecord& r) {
             // Endianity and data type are recorded as switches, with the name carrying the choice
             // and an empty value. In byte order "bigendian" precedes "binaryheader", because g
             // sorts before n.
             r.endianity = "big";
             r.binaryHeader = "header.txt";
             r.dataType = "double";
         },
         {{"bigendian", ""}, {"binaryheader", "header.txt"}, {"double", ""},
          {"fformat", "ascii"}}},
        {"cell values set",
         [](ImportHistoryRecord& r) {
             // A text value of 0 is still recorded, so 0 must not be treated as "not set".
             r.missingValue = -999;
             r.textValue = 0;
         },
         {{"fformat", "ascii"}, {"missingvalue", "-999"}, {"textvalue", "0"}}},
        {"NaN is recorded",
         [nan](ImportHistoryRecord& r) { r.missingValue = nan; },
         {{"fformat", "ascii"}, {"missingvalue", "nan"}}},
        {"largest point count and grid names",
         [](ImportHistoryRecord& r) {
             // The largest 64-bit count needs all twenty digits. Passing it through a double or a
             // signed integer, or the six-digit notation used for the grid numbers, would change
             // it.
             r.nPoints = std::numeric_limits<uint64_t>::max();
             r.vo = "astro";
             r.se = "se.example.org";
             r.lfnOut = "lfn:/grid/out.bin";
         },
         {{"fformat", "ascii"}, {"lfnout", "lfn:/grid/out.bin"},
          {"npoints", "18446744073709551615"}, {"se", "se.example.org"}, {"vo", "astro"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ImportHistoryRecord run = importerRun();
        c.change(run);
        recordImporterRun(dir.file("hist.xml"), run);
        const HistoryCommand command = readOnlyHistoryCommand(dir.file("hist.xml"));
        EXPECT_EQ(command.value, "QuarnoImporter");
        EXPECT_EQ(command.inputs, std::vector<std::string>{"in.txt"});
        EXPECT_EQ(command.params, c.expected);
    }
}
