// The viewer's table as particles: from the loaded columns and from the QBT
// data file, the fixed values of columns not given, byte order and refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../RayTracer/KaleiroTestSupport.h"
#include "TestSupport.h"
#include "RayTracerLink/quarno_reader.h"

using namespace quarno;
using kaleiro_test::captureStreams;

namespace {

// Goes to expectFailure() next to the expected message, for the refusals that do not come back as
// a plain false.
const char kUnit[] = "reader/quarno_reader";

// A table of named columns of three rows, written as a QBT data file (column
// after column, optionally in the other byte order) and loaded into memory
// as the viewer's preload does.
struct Table {
    // names[c] belongs to columns[c], and the first three are taken as the positions. All columns
    // need the same length, since the row count is read from the first.
    std::vector<std::string> names;
    std::vector<std::vector<float>> columns;

    void write(const std::string& path, bool reversed) const
    {
        std::string bytes;
        for (const auto& column : columns)
            for (float v : column) {
                char b[4];
                std::memcpy(b, &v, 4);
                // Only the order of the four bytes inside a value changes; columns and rows stay
                // where they are.
                if (reversed)
                    std::reverse(b, b + 4);
                bytes.append(b, 4);
            }
        quarno_test::writeFile(path, bytes);
    }

    // The record of the viewer with x, y, z in the first three columns.
    QuarnoServerOptions options(const std::string& path) const
    {
        QuarnoServerOptions o;
        o.nRows = int(columns[0].size());
        o.inputFile = path;
        o.xField = names[0];
        o.yField = names[1];
        o.zField = names[2];
        // These numbers are places in the file: with 3 rows, X takes bytes 0 to 11, Y 12 to 23 and
        // Z 24 to 35. The columns for the renderer are left to the tests.
        o.xColumn = 0;
        o.yColumn = 1;
        o.zColumn = 2;
        return o;
    }

    // Loads every column, as a viewer run that preloads.
    void load(QuarnoServerOptions& o) const
    {
        // A fresh column memory replaces the one in the record, and the index is pointed at the
        // numbers it hands out. addOwned() gets the table's values, so kTable itself can be shared
        // by the tests.
        o.dataInMemory = true;
        o.memoryColumns = std::make_shared<ColumnMemory>();
        for (size_t c = 0; c < columns.size(); ++c)
            o.memoryColumnIndex[names[c]] = o.memoryColumns->addOwned(columns[c]);
    }
};

const Table kTable = {{"X", "Y", "Z", "H", "Rho", "T"},
                      {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {3, 3, 3}, {0.25f, 0.5f, 0.75f},
                       {10, 20, 30}}};

// What one call of the reader gave: its result, the particles and the text on both streams.
struct Read {
    bool ok = false;
    std::vector<particle_sim> p;
    std::string out, err;
};

Read read(const std::map<std::string, std::string>& keys, const QuarnoServerOptions& o)
{
    paramfile params(keys, false);
    Read r;
    // The list starts with two particles that resemble no row of the table. A reader that appended
    // would leave five instead of three, and a refusal has to clear them.
    r.p.assign(2, particle_sim(COLOUR(9, 9, 9), 9, 9, 9, 9, 9, 5, true)); // an earlier scene
    const kaleiro_test::Streams s = captureStreams([&] { r.ok = quarno_reader(params, r.p, o); });
    r.out = s.out;
    r.err = s.err;
    return r;
}

void expectSame(const std::vector<particle_sim>& a, const std::vector<particle_sim>& b)
{
    // Fatal here, as the loop indexes both lists, but it leaves only this function and not the
    // calling test. The values are compared exactly: both sources start from the same floats.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].z, b[i].z);
        EXPECT_EQ(a[i].r, b[i].r);
        EXPECT_EQ(a[i].I, b[i].I);
        EXPECT_EQ(a[i].e.r, b[i].e.r);
        EXPECT_EQ(a[i].e.g, b[i].e.g);
        EXPECT_EQ(a[i].e.b, b[i].e.b);
        EXPECT_EQ(a[i].type, b[i].type);
    }
}

} // namespace

TEST(QuarnoReader, LoadedColumnsAndTheDataFileGiveTheSameParticles)
{
    quarno_test::ScratchDir dir;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "file in the other byte order" : "file in host order");
        kTable.write(dir.file("t.bin"), reversed);
        QuarnoServerOptions o = kTable.options(dir.file("t.bin"));
        // The flag tells the reader how the file was written, so both passes have to end in the
        // same numbers.
        o.needSwap = reversed;
        o.kaleiroSmoothField = "H";
        o.kaleiroIField = "Rho";
        o.kaleiroC1Field = "T";
        o.kaleiroSmoothColumn = 3;
        o.kaleiroIColumn = 4;
        o.kaleiroC1Column = 5;
        const std::map<std::string, std::string> keys = {{"size_fix0", "0"}, {"size_fac0", "2"}};

        // Only what the viewer loaded counts as given: from the file with
        // nothing loaded, the renderer columns take their fixed values.
        Read positionsOnly = read(keys, o);
        ASSERT_TRUE(positionsOnly.ok);
        EXPECT_EQ(positionsOnly.out, "QUARNO BINARY FILE\n");
        ASSERT_EQ(positionsOnly.p.size(), 3u);
        EXPECT_EQ(positionsOnly.p[1].y, 5);
        // No smoothing column counts as given, so the radius is the factor, 2. H would have made
        // it 2 * 3 = 6. In the same way the intensity is the fixed 0.5 and the colour starts with
        // 1 and 0.
        EXPECT_EQ(positionsOnly.p[1].r, 2);
        EXPECT_EQ(positionsOnly.p[1].I, 0.5f);
        EXPECT_EQ(positionsOnly.p[1].e.r, 1);
        EXPECT_EQ(positionsOnly.p[1].e.g, 0);
        EXPECT_EQ(positionsOnly.p[1].type, 0);

        // The index names the columns: the file source reads them.
        QuarnoServerOptions named = o;
        // Listing the three names is enough to make them count as given. dataInMemory is not set
        // here, so the values still come from the file.
        named.memoryColumnIndex = {{"H", 3}, {"Rho", 4}, {"T", 5}};
        Read fromFile = read(keys, named);
        QuarnoServerOptions loaded = o;
        // The flag is deliberately the opposite of the file's. If it were applied to loaded
        // columns, the pass with the file in host order would scramble them.
        loaded.needSwap = !reversed; // the loaded values are in host order already
        kTable.load(loaded);
        Read fromMemory = read(keys, loaded);
        ASSERT_TRUE(fromFile.ok);
        ASSERT_TRUE(fromMemory.ok);
        EXPECT_EQ(fromMemory.p[2].z, 9);
        EXPECT_EQ(fromMemory.p[2].r, 6); // size_fac0 x column
        EXPECT_EQ(fromMemory.p[2].I, 0.75f);
        EXPECT_EQ(fromMemory.p[2].e.r, 30);
        EXPECT_EQ(fromMemory.p[2].e.g, 0); // no green column
        expectSame(fromFile.p, fromMemory.p);
    }
}

TEST(QuarnoReader, RadiusRules)
{
    struct Case {
        std::string name;
        std::map<std::string, std::string> keys;
        bool smoothingColumn;
        float radius;
    };
    // H is 3 in every row, so each radius can be worked out by hand: the factor case gives 2 * 3 =
    // 6. A size_fix0 other than 0 wins over the column, but without a column it is passed over and
    // the factor is used: 2, not 4.
    const std::vector<Case> cases = {
        {"defaults fix every radius at 1", {}, true, 1},
        {"factor on the column", {{"size_fix0", "0"}, {"size_fac0", "2"}}, true, 6},
        {"fixed value", {{"size_fix0", "0.5"}}, true, 0.5f},
        {"no column: the factor", {{"size_fix0", "4"}, {"size_fac0", "2"}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarnoServerOptions o = kTable.options("unused");
        kTable.load(o);
        // H is loaded in all cases; what decides is whether the record names it as the smoothing
        // field.
        if (c.smoothingColumn)
            o.kaleiroSmoothField = "H";
        Read r = read(c.keys, o);
        ASSERT_EQ(r.p.size(), 3u);
        EXPECT_EQ(r.p[0].r, c.radius);
    }
}

TEST(QuarnoReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    {
        SCOPED_TRACE("data file missing");
        QuarnoServerOptions o = kTable.options(dir.file("missing.bin"));
        // A missing file is reported on the error stream and by returning false, while the two
        // refusals below are checked through expectFailure().
        Read r = read({}, o);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, "Could not open input file " + dir.file("missing.bin") + "\n");
        EXPECT_TRUE(r.p.empty());
    }
    {
        SCOPED_TRACE("data file shorter than the table");
        // Three columns of 3 floats take 36 bytes and the file has 35. X and Y are complete and Z
        // lacks its last byte, so the message has to name Z.
        quarno_test::writeFile(dir.file("short.bin"), std::string(3 * 3 * 4 - 1, '\0'));
        QuarnoServerOptions o = kTable.options(dir.file("short.bin"));
        paramfile params;
        std::vector<particle_sim> p(1);
        kaleiro_test::expectFailure([&] { quarno_reader(params, p, o); },
                                    "'" + dir.file("short.bin") +
                                        "' ends before the end of column 'Z' (3 rows)",
                                    kUnit);
        EXPECT_TRUE(p.empty());
    }
    {
        SCOPED_TRACE("position column not loaded");
        QuarnoServerOptions o = kTable.options("unused");
        kTable.load(o);
        // The values stay in the column memory and only the name is gone: a column counts as
        // loaded by its entry in the index.
        o.memoryColumnIndex.erase("Y");
        paramfile params;
        // One particle from before the call, so that the empty list afterwards proves it was
        // cleared.
        std::vector<particle_sim> p(1);
        kaleiro_test::expectFailure([&] { quarno_reader(params, p, o); },
                                    "the column 'Y' is not among the viewer's loaded columns",
                                    kUnit);
        EXPECT_TRUE(p.empty());
    }
}

TEST(QuarnoReader, EmptyTable)
{
    quarno_test::ScratchDir dir;
    quarno_test::writeFile(dir.file("empty.bin"), "");
    QuarnoServerOptions o = kTable.options(dir.file("empty.bin"));
    // No rows is a valid table: the call succeeds, and the particles of the earlier scene are
    // still removed.
    o.nRows = 0;
    Read r = read({}, o);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.p.empty());
    o.inputFile = dir.file("missing.bin");
    EXPECT_FALSE(read({}, o).ok); // the file is still opened
}
