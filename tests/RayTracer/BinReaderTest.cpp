// Headerless binary particle files, row-wise (simtype 0) and column-wise
// (simtype 1).

#include <gtest/gtest.h>

#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::readParticles;

namespace {

// Each test writes a generated particle file to a scratch directory, reads it back with parameters
// given as strings, and compares the fields with valueOf(). The generator and the expectations
// share that function, so a wrong value shows which particle and quantity it came from. Quantities
// count from 0 in valueOf() but column parameters count from 1, so column "5" is checked against
// quantity 4. Refusals are matched by message and by the unit that reports them, which is this
// constant except where the parameter lookup itself fails.
const char kUnit[] = "reader/bin_reader";

// Value q of particle k: distinct for every particle and quantity.
float valueOf(int k, int q) { return float(100 * k + q + 1); }

// n particles of K quantities in the given layout and byte order, plus
// extra trailing bytes.
std::string particleFile(int n, int K, bool rowWise, bool reversed, int extra = 0)
{
    Bytes b(reversed);
    // The running index i is the position in the file. With n = 8 and K = 3, position 7 is
    // particle 2, quantity 1 (value 202) row-wise, but particle 7, quantity 0 (value 701)
    // column-wise.
    for (int i = 0; i < n * K; ++i) {
        const int k = rowWise ? i / K : i % n;
        const int q = rowWise ? i % K : i / n;
        b.put(valueOf(k, q));
    }
    b.data.append(std::size_t(extra), '\x7f');
    return b.data;
}

} // namespace

TEST(BinReader, HundredByteThreeColumnFileGivesEightParticlesWithDefaults)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("three columns.bin");
    // 8 records of 12 bytes and 4 bytes that make no record.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        quarno_test::writeFile(path, particleFile(8, 3, true, reversed, 4));
        // Confirms the fixture itself: 8 * 3 floats of 4 bytes make 96, plus 4 trailing bytes.
        ASSERT_EQ(quarno_test::readFile(path).size(), 100u);
        Entries keys = {{"infile", path}, {"num_blocks", "3"}, {"x", "1"},
                        {"y", "2"},       {"z", "3"},          {"C1", "0"}};
        // swap_endian is absolute: true (the default) reads the other order.
        if (!reversed)
            keys["swap_endian"] = "F";
        const auto p = readParticles(0, keys);
        // The count comes from the file size: 100 / 12 gives 8 whole records, and the remainder
        // must not become a ninth particle. The assertion also guards the indexing below.
        ASSERT_EQ(p.size(), 8u);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(p[k].x, valueOf(k, 0));
            EXPECT_EQ(p[k].y, valueOf(k, 1));
            EXPECT_EQ(p[k].z, valueOf(k, 2));
            // Radius and intensity have no key here and take their defaults 1 and 0.5. C1 is given
            // as 0, which selects no column and leaves red at 1.
            EXPECT_EQ(p[k].r, 1.f);
            EXPECT_EQ(p[k].I, 0.5f);
            EXPECT_EQ(p[k].e.r, 1.f);
            EXPECT_EQ(p[k].e.g, 0.f);
            EXPECT_EQ(p[k].e.b, 0.f);
            EXPECT_EQ(p[k].type, 0);
        }
    }
}

TEST(BinReader, ColumnsFillTheFieldsInBothLayouts)
{
    quarno_test::ScratchDir dir;
    const int n = 70000; // more than one bulk read of the row-wise layout
    for (bool rowWise : {true, false}) {
        SCOPED_TRACE(rowWise ? "row-wise" : "column-wise");
        const std::string path = dir.file(rowWise ? "rows.bin" : "columns.bin");
        quarno_test::writeFile(path, particleFile(n, 6, rowWise, false));
        const int simtype = rowWise ? 0 : 1;
        const Entries base = {{"infile", path}, {"num_blocks", "6"}, {"swap_endian", "F"},
                              {"x", "1"},       {"y", "2"},          {"z", "3"}};

        // Radius times smooth_factor, intensity and red from the file; green
        // without blue: the row-wise reader takes green and blue only as a
        // pair, the column-wise one each on its own.
        Entries keys = base;
        // C2 names column 1, which already supplies x, so one column may feed two fields.
        keys.insert({{"r", "5"}, {"smooth_factor", "0.5"}, {"I", "4"}, {"C1", "6"}, {"C2", "1"}});
        auto p = readParticles(simtype, keys);
        ASSERT_EQ(p.size(), std::size_t(n));
        // Both ends and an index far into the file are probed, since a wrong offset after the
        // first bulk read would leave the early particles correct.
        for (int k : {0, 1, 65536, n - 1}) {
            SCOPED_TRACE(k);
            // The largest value in the file is 100 * 69999 + 6 = 6999906, below 2^24, so every
            // value is an exact float and equality holds, also after halving.
            EXPECT_EQ(p[k].r, 0.5f * valueOf(k, 4));
            EXPECT_EQ(p[k].I, valueOf(k, 3));
            EXPECT_EQ(p[k].e.r, valueOf(k, 5));
            EXPECT_EQ(p[k].e.g, rowWise ? 0.f : valueOf(k, 0));
            EXPECT_EQ(p[k].e.b, 0.f);
        }

        // All three colours; a position key of 0 gives 0.
        keys = base;
        keys.insert({{"C1", "4"}, {"C2", "5"}, {"C3", "6"}});
        // This replaces the "1" copied from base; column 0 is accepted and means the coordinate is
        // not read.
        keys["x"] = "0";
        p = readParticles(simtype, keys);
        ASSERT_EQ(p.size(), std::size_t(n));
        for (int k : {0, n - 1}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(p[k].x, 0.f);
            EXPECT_EQ(p[k].y, valueOf(k, 1));
            EXPECT_EQ(p[k].z, valueOf(k, 2));
            EXPECT_EQ(p[k].e.g, valueOf(k, 4));
            EXPECT_EQ(p[k].e.b, valueOf(k, 5));
        }
    }
}

TEST(BinReader, EchoesTheColumnTable)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("four.bin");
    quarno_test::writeFile(path, particleFile(2, 4, true, false));
    paramfile params(Entries{{"infile", path},
                             {"num_blocks", "4"},
                             {"x", "1"},
                             {"y", "2"},
                             {"z", "3"},
                             {"C1", "4"},
                             {"swap_endian", "F"}},
                     false);
    std::vector<particle_sim> p;
    // The reader is called directly so that its output can be captured and compared as a whole.
    const auto out = kaleiro_test::captureStreams([&] { bin_reader_tab(params, p); }).out;
    // The table prints columns counted from 0, so C1 = 4 appears as 3. Fields without a key appear
    // as -2.
    EXPECT_EQ(out, "TABULAR BINARY FILE\nInput data file name: " + path +
                       "\nNumber of columns 4\nx  value in column 0\ny  value in column 1\n"
                       "z  value in column 2\nr  value in column -2\nI  value in column -2\n"
                       "C1 value in column 3\nC2 value in column -2\nC3 value in column -2\n");
    ASSERT_EQ(p.size(), 2u);
    // Red of the second particle comes from quantity 3, 100 * 1 + 3 + 1 = 104, so the data is read
    // as well as echoed.
    EXPECT_EQ(p[1].e.r, valueOf(1, 3));
}

TEST(BinReader, RefusesWhatWouldBeReadOutsideTheRecordOrFile)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("four.bin");
    quarno_test::writeFile(path, particleFile(5, 4, true, false));
    const Entries base = {{"infile", path}, {"num_blocks", "4"}, {"x", "1"},
                          {"y", "2"},       {"z", "3"},          {"C1", "4"}};
    // Each case changes one key of an otherwise valid set, so the expected message can have only
    // that cause.
    struct Case {
        const char* key;
        const char* value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"num_blocks", "0", "num_blocks is 0 for '" + path + "': a particle has at least one column"},
        {"num_blocks", "-3", "num_blocks is -3 for '" + path + "': a particle has at least one column"},
        {"C1", "5", "Column C1 = 5 is above the 4 columns of '" + path + "'"},
        {"r", "9", "Column r = 9 is above the 4 columns of '" + path + "'"},
        {"infile", "", "could not open input file ''"},
    };
    // Both layouts must refuse the same input with the same message.
    for (int simtype : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + "=" + c.value);
            Entries keys = base;
            // The assignment overwrites a key of base or, for r, adds one that base lacks.
            keys[c.key] = c.value;
            reader_test::expectRefusal(simtype, keys, c.message, kUnit);
        }
    const std::string missing = dir.file("none.bin");
    Entries keys = base;
    // This path is well formed but no file was created there, unlike the empty name in the table.
    keys["infile"] = missing;
    reader_test::expectRefusal(1, keys, "could not open input file '" + missing + "'", kUnit);
    keys = base;
    // C1 is mandatory: a value of 0 is accepted, but leaving the key out fails in the parameter
    // lookup, hence the different unit.
    keys.erase("C1");
    reader_test::expectRefusal(0, keys, "Cannot find the key 'C1'.", "cxxsupport/paramfile");
}
