// TIPSY snapshots (simtype 11): kinds in list order, per-entry fields and
// the refusals.

#include <gtest/gtest.h>

#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::readParticles;

namespace {

// Builds small binary snapshots in memory, writes them to a scratch directory and checks what the
// reader makes of them. tipsyFile fills the records with values that encode kind, record and
// field, so a wrong number shows where it was read from. One test calls tipsy_reader with no key
// but the path, the next gives readParticles a full key list, and the last passes broken files and
// keys to expectRefusal.
const char kUnit[] = "reader/tipsy_reader";
// Floats per record, indexed by kind: gas, dark matter, stars. Field 10 therefore exists for gas
// and stars but not for dark matter.
const int kFields[3] = {12, 9, 11};

// Field j (1-based) of record k of kind t.
float fieldOf(int t, int k, int j) { return float(1000 * t + 20 * k + j); }

// A 32-byte header (a double and six 32-bit integers), then the gas, dark matter and star records
// without gaps. Counts of 2, 2, 2 give 32 + 96 + 72 + 88 = 288 bytes.
std::string tipsyFile(int gas, int dark, int stars, bool reversed)
{
    Bytes b(reversed);
    b.put(1.5).put(std::int32_t(gas + dark + stars)).put(std::int32_t(3));
    b.put(std::int32_t(gas)).put(std::int32_t(dark)).put(std::int32_t(stars)).put(std::int32_t(0));
    const int counts[3] = {gas, dark, stars};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < counts[t]; ++k)
            for (int j = 1; j <= kFields[t]; ++j)
                b.put(fieldOf(t, k, j));
    return b.data;
}

} // namespace

TEST(TipsyReader, OnlyInfileLoadsTheGasWithDefaults)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("snap.tipsy");
    quarno_test::writeFile(path, tipsyFile(3, 2, 1, true));
    // No swap_endian key here, and the file was written with reversed set: swapping has to be the
    // default. The other tests write unreversed bytes and pass F.
    paramfile params(Entries{{"infile", path}}, false);
    std::vector<particle_sim> p;
    const std::string out =
        kaleiro_test::captureStreams([&] { tipsy_reader(params, p); }).out;
    ASSERT_EQ(p.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p[k].x, fieldOf(0, k, 2));
        EXPECT_EQ(p[k].y, fieldOf(0, k, 3));
        EXPECT_EQ(p[k].z, fieldOf(0, k, 4));
        EXPECT_EQ(p[k].r, 1.f);
        EXPECT_EQ(p[k].I, 0.5f);
        EXPECT_EQ(p[k].e.r, 1.f);
        EXPECT_EQ(p[k].e.g, 0.f);
        EXPECT_EQ(p[k].e.b, 0.f);
        EXPECT_EQ(p[k].type, 0);
    }
    EXPECT_EQ(out, "TIPSY file format\nFile containing 6 particles\n 3 dim\n 3 gas\n 2 DM\n 1 stars\n"
                   " at time 1.5\nMYEND 3  MYBEGIN 0\nnpart = 3\n");
}

TEST(TipsyReader, EntriesFollowTheListWithTheirOwnFields)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("snap.tipsy");
    quarno_test::writeFile(path, tipsyFile(2, 0, 3, false));
    // The number in a key's name is the position in the list, not the kind: r_2 belongs to the gas
    // because ptype2 is 0. smooth_factor must change neither radius here; the second gas particle
    // gets 2 * 30 = 60 from size_fac2 alone.
    const Entries keys = {{"infile", path},    {"swap_endian", "F"}, {"ptypes", "3"},
                          {"ptype0", "2"},     {"ptype1", "1"},      {"ptype2", "0"},
                          {"r_0", "10"},       {"I_0", "9"},         {"C1_0", "5"},
                          {"C2_0", "6"},       {"C3_0", "7"},        {"r_2", "10"},
                          {"size_fac2", "2"},  {"I_2", "0"},         {"C2_2", "6"},
                          {"smooth_factor", "3"}};
    const auto p = readParticles(11, keys);
    ASSERT_EQ(p.size(), 5u);
    // The stars first (type 0), after the gas and the empty dark matter.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p[k].x, fieldOf(2, k, 2));
        EXPECT_EQ(p[k].r, fieldOf(2, k, 10));
        EXPECT_EQ(p[k].I, fieldOf(2, k, 9));
        EXPECT_EQ(p[k].e.r, fieldOf(2, k, 5));
        EXPECT_EQ(p[k].e.g, fieldOf(2, k, 6));
        EXPECT_EQ(p[k].e.b, fieldOf(2, k, 7));
        EXPECT_EQ(p[k].type, 0);
    }
    // Then the gas (type 2): twice its tenth field, intensity 0.5 for I_2 0,
    // and green without blue gives neither.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p[3 + k].z, fieldOf(0, k, 4));
        EXPECT_EQ(p[3 + k].r, 2 * fieldOf(0, k, 10));
        EXPECT_EQ(p[3 + k].I, 0.5f);
        EXPECT_EQ(p[3 + k].e.r, 1.f);
        EXPECT_EQ(p[3 + k].e.g, 0.f);
        EXPECT_EQ(p[3 + k].type, 2);
    }
}

TEST(TipsyReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("snap.tipsy");
    const std::string good = tipsyFile(2, 2, 2, false);
    // A header with no records after it: the negative count has to be reported before the absent
    // gas record is, and although only gas was asked for.
    Bytes negative;
    negative.put(0.0).put(std::int32_t(1)).put(std::int32_t(3)).put(std::int32_t(1));
    negative.put(std::int32_t(-5)).put(std::int32_t(0)).put(std::int32_t(0));
    struct Case {
        const char* name;
        std::string file;
        Entries changes;
        std::string message;
    };
    // Twenty bytes hold the time and three of the integers. Dropping the last byte of the file
    // damages the final star record, so that case has to select the stars.
    const std::vector<Case> cases = {
        {"kind 3", good, {{"ptype0", "3"}},
         "ptype0 is 3: TIPSY kinds are 0 (gas), 1 (dark matter) and 2 (stars)"},
        {"kind -1", good, {{"ptypes", "2"}, {"ptype1", "-1"}},
         "ptype1 is -1: TIPSY kinds are 0 (gas), 1 (dark matter) and 2 (stars)"},
        {"field above the record", good, {{"ptype0", "1"}, {"r_0", "10"}},
         "r_0 is 10: a dark-matter record has 9 fields"},
        {"negative count", negative.data, {},
         "The header of '" + path + "' gives the negative dark-matter count -5"},
        {"short header", good.substr(0, 20), {}, "'" + path + "' ends before the end of the header"},
        {"short records", good.substr(0, good.size() - 1), {{"ptype0", "2"}},
         "'" + path + "' ends before the end of star records"},
        {"missing file", good, {{"infile", dir.file("none")}},
         "could not open input file '" + dir.file("none") + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno_test::writeFile(path, c.file);
        Entries keys = {{"infile", path}, {"swap_endian", "F"}};
        // Changes overwrite the base keys, which is how the missing-file case replaces infile.
        for (const auto& change : c.changes)
            keys[change.first] = change.second;
        reader_test::expectRefusal(11, keys, c.message, kUnit);
    }
}
