/*
 * Runs QSVolLimitOp on small volumes with known values and compares the listing it writes, its
 * stdout and stderr, its reported outputs and the directory contents with expected ones. Apart
 * from the help test, a test writes a volume and a limits file into a scratch directory, starts
 * the operation through runShow or, for the history, through the built program, and reads the
 * files back. Most expected text comes from listing(), which works out cell positions and number
 * formats by itself. Runs that fail must also leave no listing behind.
 */
#include "QSVolLimitOp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "FilterTestRuns.h"
#include "FilterTestTables.h"
#include "QSTable.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::OpRun;
using quarno_test::RunOnTable;
using quarno_test::ScratchDir;
using quarno_test::Streams;
using quarno_test::captureStreams;
using quarno_test::expandDir;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;
using quarno_test::writeTestTable;
using quarno_test::writeTestVolume;

namespace {

using Names = std::vector<std::string>;
using Columns = std::vector<std::vector<float>>;
using Rows = std::vector<uint64_t>;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Cells of size 1; the row count is the length of the columns.
void writeVolume(const std::string& path, uint32_t nx, uint32_t ny, uint32_t nz, const Names& names,
                 const Columns& columns)
{
    // The cell counts are not compared with the column length here; the refusal test relies on
    // that when it writes a 0 x 0 x 0 volume with 24 rows.
    writeTestVolume(path, names, columns, {nx, ny, nz}, {1, 1, 1});
}

// 4 x 3 x 2 cells: rho = row, T = 100 + row but NaN in row 4, M = row / 8.
const Names kNames = {"rho", "T", "M"};

// Values follow from the row number, so a limit translates directly into rows: M from 0.625 to
// 0.875 is rows 5 to 7, since 5 / 8 = 0.625 and 7 / 8 = 0.875. Eighths are exact in a float, so
// limits that sit on a value do not depend on rounding.
Columns smallColumns()
{
    Columns columns(3, std::vector<float>(24));
    for (int r = 0; r < 24; ++r) {
        columns[0][r] = static_cast<float>(r);
        columns[1][r] = static_cast<float>(100 + r);
        columns[2][r] = static_cast<float>(r) / 8;
    }
    columns[1][4] = kNaN;
    return columns;
}

// The listing the operation writes for the chosen rows and columns.
std::string listing(const Columns& columns, const Names& names, uint32_t nx, uint32_t ny,
                    const Rows& rows, const std::vector<uint32_t>& reported)
{
    std::string text = "X  Y  Z  ";
    for (uint32_t c : reported)
        text += names[c] + " ";
    text += "\n";
    for (uint64_t r : rows) {
        // x runs fastest, then y, then z, and printed positions start at 1. Row 13 with nx = 4 and
        // ny = 3 has k = 13 / 12 = 1, j = (13 - 12) / 4 = 0 and i = 13 - 12 - 0 = 1, printed as 2
        // 1 2. Neither nx nor ny may be 0.
        const uint64_t k = r / (nx * ny), j = (r - k * nx * ny) / nx, i = r - k * nx * ny - j * nx;
        text += std::to_string(i + 1) + " " + std::to_string(j + 1) + " " + std::to_string(k + 1) + " ";
        for (uint32_t c : reported) {
            char value[64];
            std::snprintf(value, sizeof value, "%g ", static_cast<double>(columns[c][r]));
            text += value;
        }
        text += "\n";
    }
    return text;
}

// Both ends are included: rowRange(5, 7) holds 5, 6 and 7.
Rows rowRange(uint64_t from, uint64_t to)
{
    Rows rows;
    for (uint64_t r = from; r <= to; ++r)
        rows.push_back(r);
    return rows;
}

const RunOnTable<QSVolLimitOp> runShow;

} // namespace

TEST(QSVolLimitOp, ListsTheCellsWithinTheLimits)
{
    struct Case {
        const char* name;
        const char* limits;
        ParameterMap options;
        Rows rows;
        // Column indexes in the order the listing must show them: field "M rho" gives {2, 0}, and
        // "T T" gives {1, 1}.
        std::vector<uint32_t> reported;
        // Empty when the run must print nothing to stderr; otherwise it completes the warning
        // about column Q, with @ replaced by the scratch path.
        std::string skipped = ""; // "the limits file limits.txt" or "--field": where Q stood
    };
    // Rows 0 to 23 without row 4, where T is NaN. erase works by position, which equals the row
    // number because the range starts at 0.
    Rows allButNaN = rowRange(0, 23);
    allButNaN.erase(allButNaN.begin() + 4);
    // Rows 0 to 2 meet rho up to 2, and rows 20 to 23 meet T from 120 (100 + 20). Under AND the
    // same limits share no row, which is how the case with the lower-case operator tells AND from
    // OR.
    Rows orRows = rowRange(0, 2);
    for (uint64_t r = 20; r <= 23; ++r)
        orRows.push_back(r);
    // An unlimited side tests nothing, so row 4 passes when both sides of T are open although its
    // T is NaN; with 0 and 1000 as sides it fails. Under OR a fully open limit therefore admits
    // all 24 rows, even though rho from 100 to 200 matches none.
    const Case cases[] = {
        // Row 13 of a 4 x 3 volume is cell (2, 1, 2).
        {"one cell", "rho 13 13\n", {}, {13}, {0, 1, 2}},
        {"bounds are inclusive (AND)", "rho 5 7\nM 0.625 0.875", {}, {5, 6, 7}, {0, 1, 2}},
        {"bounds are inclusive (OR)", "rho 5 5\nM 0.875 0.875", {{"operator", "OR"}}, {5, 7}, {0, 1, 2}},
        {"both sides open imposes nothing (AND)", "rho unlimited unlimited\n", {}, rowRange(0, 23),
         {0, 1, 2}},
        {"both sides open lets every cell through (OR)", "rho 100 200\nT unlimited unlimited\n",
         {{"operator", "OR"}}, rowRange(0, 23), {0, 1, 2}},
        {"open sides in OR", "rho unlimited 2\nT 120 unlimited\n", {{"operator", "OR"}}, orRows,
         {0, 1, 2}},
        // The shared limit test: a NaN is within no limited side.
        {"NaN is not within limits (AND)", "T 0 1000\n", {}, allButNaN, {0, 1, 2}},
        {"NaN meets no limited side (OR)", "T 0 1000\n", {{"operator", "OR"}}, allButNaN, {0, 1, 2}},
        {"operator in lower case is AND", "rho unlimited 2\nT 120 unlimited\n", {{"operator", "or"}}, {},
         {0, 1, 2}},
        {"a record naming no column is skipped", "Q 0 1\nrho 0 1\n", {}, {0, 1}, {0, 1, 2},
         "the limits file @/limits.txt"},
        {"trailing line breaks change nothing", "rho 0 1\n\n\n", {}, {0, 1}, {0, 1, 2}},
        {"no line break at the end", "rho 0 1", {}, {0, 1}, {0, 1, 2}},
        {"reversed bounds pass nothing", "rho 5 3\n", {}, {}, {0, 1, 2}},
        {"field names are reported in their order", "rho 0 1\n", {{"field", "M rho"}}, {0, 1}, {2, 0}},
        {"names that are no column are skipped", "rho 0 1\n", {{"field", "Q T"}}, {0, 1}, {1},
         "--field"},
        {"a column named twice is reported twice", "rho 0 1\n", {{"field", "T T"}}, {0, 1}, {1, 1}},
        {"field without value reports every column", "rho 0 1\n", {{"field", "unknown"}}, {0, 1},
         {0, 1, 2}},
        {"numcells caps the listing", "rho 3 unlimited\n", {{"numcells", "1"}}, {3}, {0, 1, 2}},
        {"numcells above the count", "rho 22 unlimited\n", {{"numcells", "5"}}, {22, 23}, {0, 1, 2}},
    };
    const Columns columns = smallColumns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, columns);
        writeFile(dir.file("limits.txt"), c.limits);
        ParameterMap options = c.options;
        options["limits"] = dir.file("limits.txt");
        options["out"] = dir.file("cells");
        const OpRun run = runShow(dir.file("v.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        // A record or field name that matches no column costs a warning and nothing more: the run
        // succeeds with the names that are left.
        EXPECT_EQ(run.streams.err,
                  c.skipped.empty() ? ""
                                    : expandDir("Warning: column \"Q\" named in " + c.skipped +
                                                    " is not in the table @/v.bin; it is ignored\n",
                                                dir.path()));
        EXPECT_EQ(run.streams.out, "");
        EXPECT_EQ(run.outputs, Names{dir.file("cells")});
        EXPECT_EQ(readFile(dir.file("cells")), listing(columns, kNames, 4, 3, c.rows, c.reported));
        EXPECT_EQ(dir.entries(), (Names{"cells", "limits.txt", "v.bin", "v.bin.head"}));
    }
}

// %g prints six significant digits: 1 / 3 becomes 0.333333, 1234567 is rounded to 1.23457e+06, and
// 123456 just fits without an exponent. The fully open limit on B selects all four cells.
TEST(QSVolLimitOp, ValuesInTheGeneralNotation)
{
    ScratchDir dir;
    writeVolume(dir.file("v.bin"), 2, 2, 1, {"A", "B"},
                {{0.5f, 1e-7f, 1234567.0f, -2.0f}, {100, 0, 1.0f / 3, 123456}});
    writeFile(dir.file("limits.txt"), "B unlimited unlimited\n");
    const OpRun run = runShow(dir.file("v.bin"), {{"limits", dir.file("limits.txt")}, {"out", dir.file("o.txt")}});
    ASSERT_TRUE(run.result) << run.streams.err;
    EXPECT_EQ(readFile(dir.file("o.txt")), "X  Y  Z  A B \n"
                                           "1 1 1 0.5 100 \n"
                                           "2 1 1 1e-07 0 \n"
                                           "1 2 1 1.23457e+06 0.333333 \n"
                                           "2 2 1 -2 123456 \n");
}

// Some cases hold a second mistake to pin the order of the checks: numcells 0 and the unknown
// field names come without a limits option, yet the missing limits must not be reported. The
// complete stderr text is compared, so extra messages fail too.
TEST(QSVolLimitOp, RefusalsInTheirOrderLeaveNothingBehind)
{
    struct Case {
        const char* name;
        ParameterMap options; // "@" stands for the scratch dir
        std::string err;
        bool plainTable;
    };
    const Case cases[] = {
        {"not a volume", {{"limits", "@/x.txt"}}, "VolLimit can be applied to volume only. Operation aborted\n",
         true},
        {"numcells 0", {{"numcells", "0"}}, "VolLimit. Invalid numcells. Operation aborted\n", false},
        {"numcells no number", {{"numcells", "many"}},
         "VolLimit. Invalid numcells. Operation aborted (Invalid value \"many\" of option "
         "--numcells: a whole number from -2147483648 to 2147483647 is expected)\n",
         false},
        {"numcells without value", {{"numcells", "unknown"}, {"limits", "@/x.txt"}},
         "VolLimit. Invalid numcells. Operation aborted\n", false},
        {"field names no column", {{"field", "Q W"}},
         "Warning: column \"Q\" named in --field is not in the table @/v.bin; it is ignored\n"
         "Warning: column \"W\" named in --field is not in the table @/v.bin; it is ignored\n"
         "VolLimit. Invalid field. Operation aborted\n",
         false},
        {"no limits", {}, "VolLimitop: No file with field limits is given\n", false},
        {"limits without value", {{"limits", "unknown"}}, "VolLimitop: No file with field limits is given\n",
         false},
        {"limits file missing", {{"limits", "@/none.txt"}}, "Cannot open table list file@/none.txt\n", false},
        {"no record names a column", {{"limits", "@/nothing.txt"}},
         "Warning: column \"Rho\" named in the limits file @/nothing.txt is not in the table "
         "@/v.bin; it is ignored\n"
         "Warning: the last record of the limits file @/nothing.txt lacks a bound; it is "
         "ignored\n"
         "No record of the limits file @/nothing.txt names a column of the table @/v.bin\n"
         "VolLimit. Invalid limits are given.\n",
         false},
        {"output over the input", {{"limits", "@/x.txt"}, {"out", "@/v.bin"}},
         "VolLimit. The output @/v.bin is the input table @/v.bin. Operation aborted.\n", false},
        {"output over the input's header", {{"limits", "@/x.txt"}, {"out", "@/v.bin.head"}},
         "VolLimit. The output @/v.bin.head is the input table @/v.bin. Operation aborted.\n",
         false},
        {"output that cannot be created", {{"limits", "@/x.txt"}, {"out", "@/none/o.txt"}},
         "VolLimit. Cannot create output file @/none/o.txt. Operation aborted\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.plainTable)
            writeTestTable(dir.file("v.bin"), kNames, smallColumns());
        else
            writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, smallColumns());
        // Taken before the run, so a refusal that came only after opening the input or its header
        // for writing would show as changed bytes.
        const std::string data = readFile(dir.file("v.bin"));
        const std::string header = readFile(dir.file("v.bin.head"));
        writeFile(dir.file("x.txt"), "rho 0 1\n");
        // Neither record can be used: names are matched with their case, so Rho is not rho, and
        // the second record has a lower bound but no upper one.
        writeFile(dir.file("nothing.txt"), "Rho 0 1\nrho 0\n");
        const ParameterMap options = expandDir(c.options, dir.path());
        const OpRun run = runShow(dir.file("v.bin"), options);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.streams.err, expandDir(c.err, dir.path()));
        EXPECT_TRUE(run.outputs.empty());
        EXPECT_EQ(dir.entries(), (Names{"nothing.txt", "v.bin", "v.bin.head", "x.txt"}));
        EXPECT_EQ(readFile(dir.file("v.bin")), data);
        EXPECT_EQ(readFile(dir.file("v.bin.head")), header);
    }

    // A volume whose header has no cells along x but rows.
    ScratchDir dir;
    // The table does hold 24 rows, so the cell counts alone cause the refusal. A position comes
    // from dividing the row by nx and nx * ny, which is impossible when they are 0.
    writeVolume(dir.file("v.bin"), 0, 0, 0, kNames, smallColumns());
    writeFile(dir.file("x.txt"), "rho 0 1\n");
    const OpRun run = runShow(dir.file("v.bin"), {{"limits", dir.file("x.txt")}});
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.streams.err, "VolLimit. Invalid volume: no cells along an axis. Operation aborted\n");
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head", "x.txt"}));
}

TEST(QSVolLimitOp, OutputNames)
{
    struct Case {
        const char* out; // nullptr: no out option
        const char* pattern;
    };
    const Case cases[] = {
        {"cells", "cells"},
        {"cells.bin", "cells\\.bin"},
        {nullptr, "v_VolLimit_[0-9]{12}\\.txt"},
        {"", "v_VolLimit_[0-9]{12}\\.txt"},
        {"unknown", "v_VolLimit_[0-9]{12}\\.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out ? c.out : "no out");
        ScratchDir dir;
        writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, smallColumns());
        // rho ends at 23, so 30 to 40 selects nothing, and the run must still succeed.
        writeFile(dir.file("x.txt"), "rho 30 40\n");
        ParameterMap options = {{"limits", dir.file("x.txt")}};
        // Empty and unknown are passed as they are; joined to the directory they would become
        // ordinary paths and the default name would not be tried.
        if (c.out)
            options["out"] = *c.out && std::string(c.out) != "unknown" ? dir.file(c.out) : c.out;
        const OpRun run = runShow(dir.file("v.bin"), options);
        ASSERT_TRUE(run.result) << run.streams.err;
        ASSERT_EQ(run.outputs.size(), 1u);
        const std::string prefix = dir.path() + "/";
        // The default file must land in the table's directory. That prefix is checked and cut off
        // first, because regex_match has to consume the whole remaining name.
        ASSERT_EQ(run.outputs[0].compare(0, prefix.size(), prefix), 0) << run.outputs[0];
        EXPECT_TRUE(std::regex_match(run.outputs[0].substr(prefix.size()), std::regex(c.pattern)))
            << run.outputs[0];
        // No qualifying cell: the header line alone.
        EXPECT_EQ(readFile(run.outputs[0]), "X  Y  Z  rho T M \n");
    }

    // An old, longer file of the same name is replaced whole.
    ScratchDir dir;
    writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, smallColumns());
    writeFile(dir.file("x.txt"), "rho 0 0\n");
    // The 500 old bytes are longer than the new two-line listing, so any that survived would show
    // after it. Row 0 has T = 100.
    writeFile(dir.file("o.txt"), std::string(500, 'x'));
    const OpRun run = runShow(dir.file("v.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("o.txt")},
                                                  {"field", "T"}});
    ASSERT_TRUE(run.result);
    EXPECT_EQ(readFile(dir.file("o.txt")), "X  Y  Z  T \n1 1 1 100 \n");
}

TEST(QSVolLimitOp, ChunksAndBackOffGiveTheSameListing)
{
    // 10 x 10 x 10 cells, 3 columns; the limits use column C, the listing B.
    const uint32_t n = 10;
    Columns columns(3, std::vector<float>(1000));
    for (int r = 0; r < 1000; ++r) {
        columns[0][r] = static_cast<float>(r);
        columns[1][r] = static_cast<float>(r) * 0.25f;
        // 37 and 101 share no factor, so any 101 consecutive rows hold each value from 0 to 100
        // once, and the matches for 20 to 30 are spread over the whole table. The first is row 6:
        // 6 * 37 = 222, and 222 % 101 = 20.
        columns[2][r] = static_cast<float>((r * 37) % 101);
    }
    Rows rows;
    for (uint64_t r = 0; r < 1000; ++r)
        if (columns[2][r] >= 20 && columns[2][r] <= 30)
            rows.push_back(r);
    const std::string expected = listing(columns, {"A", "B", "C"}, n, n, rows, {1});
    struct Case {
        const char* memsizelimit;
        std::size_t cap;
    };
    // 0.00002 gives 50 values: 50 rows per chunk of two loaded columns.
    const Case cases[] = {{"", 0}, {"0.00002", 0}, {"0.0000124", 0}, {"0.0003", 0}, {"", 3999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("memsizelimit ") + c.memsizelimit + " cap " + std::to_string(c.cap));
        ScratchDir dir;
        writeVolume(dir.file("v.bin"), n, n, n, {"A", "B", "C"}, columns);
        writeFile(dir.file("x.txt"), "C 20 30\n");
        ParameterMap options = {{"limits", dir.file("x.txt")}, {"out", dir.file("o.txt")}, {"field", "B"}};
        if (*c.memsizelimit)
            options["memsizelimit"] = c.memsizelimit;
        const OpRun run = runShow(dir.file("v.bin"), options, c.cap);
        ASSERT_TRUE(run.result) << run.streams.err;
        EXPECT_EQ(readFile(dir.file("o.txt")), expected);
    }

    // Refused down to 100 rows.
    ScratchDir dir;
    writeVolume(dir.file("v.bin"), n, n, n, {"A", "B", "C"}, columns);
    writeFile(dir.file("x.txt"), "C 20 30\n");
    // Even 100 floats take 400 bytes, one more than the cap, so backing off cannot help and the
    // run must fail.
    const OpRun failed =
        runShow(dir.file("v.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("o.txt")}}, 399);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.streams.err, "Failed fArray allocation. Select Field terminated\n");
    EXPECT_TRUE(failed.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head", "x.txt"}));
}

// 24 rows in three columns take 288 bytes, stored column after column. Cut to 100 bytes, the file
// keeps all of rho (96 bytes) and a single value of T, while the header still announces 24 rows.
// Without a field option every column is reported, so reading T fails.
TEST(QSVolLimitOp, AnUnreadableChunkRemovesTheListing)
{
    ScratchDir dir;
    writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, smallColumns());
    writeFile(dir.file("v.bin"), readFile(dir.file("v.bin")).substr(0, 100));
    writeFile(dir.file("x.txt"), "rho unlimited unlimited\n");
    const OpRun run = runShow(dir.file("v.bin"), {{"limits", dir.file("x.txt")}, {"out", dir.file("o.txt")}});
    EXPECT_FALSE(run.result);
    EXPECT_NE(run.streams.err.find("Cannot read binary file"), std::string::npos) << run.streams.err;
    EXPECT_TRUE(run.outputs.empty());
    EXPECT_EQ(dir.entries(), (Names{"v.bin", "v.bin.head", "x.txt"}));
}

// Options are searched with a line break before and a space after them, so --history is not
// satisfied by the --historyfile line.
TEST(QSVolLimitOp, HelpText)
{
    const Streams streams = captureStreams([] {
        QSVolLimitOp op;
        op.printHelp();
    });
    EXPECT_NE(streams.out.find("\nUsage: QuarnoFilters --op showvol "), std::string::npos);
    for (const char* option : {"--field", "--limits", "--operator", "--numcells", "--out", "--history",
                               "--historyfile", "--help", "--file"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(streams.out.find(std::string("\n") + option + " "), std::string::npos);
    }
    EXPECT_EQ(streams.err, "");
}

// The program runs inside the scratch directory, so relative names resolve there and the history
// must quote cells.txt as typed. Rows 13 and 14 are cells 2 1 2 and 3 1 2, with T = 113 and 114.
TEST(QSVolLimitOpProgram, HistoryRecordsTheListing)
{
    ScratchDir dir;
    const Columns columns = smallColumns();
    writeVolume(dir.file("v.bin"), 4, 3, 2, kNames, columns);
    writeFile(dir.file("x.txt"), "rho 13 14\n");
    const quarno_test::ProgramRun run = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "showvol", "--history", "--historyfile", "h.xml", "--limits", "x.txt", "--field", "T",
         "--out", "cells.txt", "v.bin"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(dir.file("h.xml")).find("<output value=\"cells.txt\" />"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("cells.txt")), listing(columns, kNames, 4, 3, {13, 14}, {1}));

    // A refused run exits with 1, and its history may name no output.
    const quarno_test::ProgramRun refused = quarno_test::runProgram(
        QUARNO_FILTERS_PATH,
        {"--op", "showvol", "--history", "--historyfile", "f.xml", "--numcells", "0", "v.bin"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "VolLimit. Invalid numcells. Operation aborted\n");
    EXPECT_EQ(readFile(dir.file("f.xml")).find("<output"), std::string::npos);
}
