// Mesh block files (simtype 6): one particle per cell at its grid
// coordinates, intensity and colour from blocks.

#include <gtest/gtest.h>

#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::readParticles;

namespace {

// The unit that expectRefusal is given along with each expected message.
const char kUnit[] = "reader/mesh_reader";
// Block and cell can be read back from the value, such as 2013 for block 2, cell 13. Whole numbers
// this small are exact in a float, so the tests can compare with equality.
float valueOf(int block, int cell) { return float(1000 * block + cell); }

// Blocks follow each other with no header, each holding one float for each cell; reversed goes to
// Bytes to choose the byte order.
std::string meshFile(int cells, int blocks, bool reversed)
{
    Bytes b(reversed);
    for (int k = 0; k < blocks; ++k)
        for (int c = 0; c < cells; ++c)
            b.put(valueOf(k, c));
    return b.data;
}

} // namespace

TEST(MeshReader, CellsBecomeParticlesAtTheirGridCoordinates)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("mesh.bin");
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        quarno_test::writeFile(path, meshFile(24, 3, reversed));
        Entries keys = {{"infile", path}, {"num_blocks", "3"}, {"x", "4"},
                        {"y", "3"},       {"z", "2"},          {"I", "1"},
                        {"C1", "2"}};
        // The reversed file is read without this key, so swapping must be the reader's default.
        if (!reversed)
            keys["swap_endian"] = "F";
        auto p = readParticles(6, keys);
        ASSERT_EQ(p.size(), 24u);
        // x runs fastest: 13 = 1 x 12 + 0 x 4 + 1 gives z 1, y 0, x 1, and 23 = 1 x 12 + 2 x 4 + 3
        // is the last cell.
        EXPECT_EQ(p[13].x, 1.f);
        EXPECT_EQ(p[13].y, 0.f);
        EXPECT_EQ(p[13].z, 1.f);
        EXPECT_EQ(p[23].x, 3.f);
        EXPECT_EQ(p[23].y, 2.f);
        EXPECT_EQ(p[23].z, 1.f);
        for (int c : {0, 13, 23}) {
            SCOPED_TRACE(c);
            EXPECT_EQ(p[c].I, valueOf(0, c));   // I 1: the block at byte 0
            EXPECT_EQ(p[c].e.r, valueOf(1, c)); // C1 2: the block at byte 24 x 4
            EXPECT_EQ(p[c].e.g, 0.f);
            EXPECT_EQ(p[c].e.b, 0.f);
            EXPECT_EQ(p[c].r, 1.f);
            EXPECT_EQ(p[c].type, 0);
        }

        // order 1 takes z as the first dimension; no intensity block.
        keys["order"] = "1";
        keys.erase("I");
        keys["C3"] = "3";
        keys["r"] = "2.5";
        p = readParticles(6, keys);
        ASSERT_EQ(p.size(), 24u);
        // With order 1 the extent 4 belongs to z and 2 to x, which still runs fastest: 13 = 2 x 6
        // + 0 x 2 + 1 gives z 2, y 0, x 1.
        EXPECT_EQ(p[13].x, 1.f);
        EXPECT_EQ(p[13].y, 0.f);
        EXPECT_EQ(p[13].z, 2.f);
        // Without an intensity block the particle gets 0.5.
        EXPECT_EQ(p[13].I, 0.5f);
        EXPECT_EQ(p[13].e.b, valueOf(2, 13));
        EXPECT_EQ(p[13].r, 2.5f);
    }
}

TEST(MeshReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("mesh.bin");
    quarno_test::writeFile(path, meshFile(24, 2, false));
    // Valid on its own, so each refusal comes from the change its case makes.
    const Entries base = {{"infile", path}, {"num_blocks", "2"}, {"x", "4"},
                          {"y", "3"},       {"z", "2"},          {"C1", "2"},
                          {"swap_endian", "F"}};
    struct Case {
        const char* name;
        Entries changes;
        std::string message;
    };
    // The cell count of the huge mesh, 8e27, exceeds 64 bits, so the size must be checked without
    // letting the product overflow. In the short file case block 3 is within num_blocks, but the
    // file holds only 2 x 96 = 192 bytes, so the length check has to refuse it.
    const std::vector<Case> cases = {
        {"no blocks", {{"num_blocks", "0"}},
         "num_blocks is 0 for '" + path + "': a mesh file has at least one block"},
        {"block above the count", {{"C2", "3"}}, "Block C2 = 3 is above the 2 blocks of '" + path + "'"},
        {"negative dimension", {{"y", "-3"}}, "The mesh dimension y is -3: dimensions are not negative"},
        {"too large", {{"x", "2000000000"}, {"y", "2000000000"}, {"z", "2000000000"}},
         "A mesh of 2000000000 x 2000000000 x 2000000000 cells is too large"},
        {"short file", {{"num_blocks", "3"}, {"I", "3"}}, "'" + path + "' ends before the end of block 3"},
        {"missing file", {{"infile", dir.file("none")}},
         "could not open input file '" + dir.file("none") + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries keys = base;
        // Assignment replaces a base entry or adds a new one; insert would keep the base value.
        for (const auto& change : c.changes)
            keys[change.first] = change.second;
        reader_test::expectRefusal(6, keys, c.message, kUnit);
    }
}
