// Counts that a file cannot hold: a header (or a mesh's dimensions) that
// announces far more particles than the file has room for is refused as a
// short file before the particles are allocated, in every reader that takes
// its count from somewhere other than the file size.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"

using reader_test::Bytes;
using reader_test::Entries;

namespace {

// A RAMSES CPU file of ncpu, three dimensions and npart particles: the
// eight header records and nothing after them.
std::string ramsesHeaderOnly(std::int32_t npart)
{
    Bytes b;
    const auto one = [&](std::int32_t v) { b.record(Bytes().put(v).data); };
    one(1);
    one(3);
    one(npart);
    b.record(Bytes().put(std::int64_t(1)).put(std::int64_t(2)).data);
    one(0);
    b.record(Bytes().put(0.0).data);
    b.record(Bytes().put(0.0).data);
    one(0);
    return b.data;
}

} // namespace

TEST(ReaderCounts, CountsBeyondTheFileAreRefusedBeforeAllocating)
{
    quarno_test::ScratchDir dir;
    const std::int32_t huge = 0x7fffffff;
    const std::string tiny(16, '\0');

    Bytes tipsy;
    tipsy.put(0.0).put(huge).put(std::int32_t(3)).put(huge).put(std::int32_t(0));
    tipsy.put(std::int32_t(0)).put(std::int32_t(0)).text(tiny);

    reader_test::GadgetHeader head;
    head.npart[1] = head.nall[1] = 0xffffffffu;
    Bytes labelled;
    reader_test::labelledBlock(labelled, "HEAD", head.bytes(false));
    reader_test::labelledBlock(labelled, "POS", tiny);

    Bytes plainHeader;
    plainHeader.put(std::int32_t(0)).put(huge);
    plainHeader.data.resize(256, '\0');
    Bytes plain;
    plain.record(plainHeader.data).record(tiny);

    struct Case {
        const char* name;
        int simtype;
        std::string file; // written to the file name below
        std::string fileName;
        Entries keys;
        std::string message;
        std::string unit;
    };
    const std::string mesh = dir.file("mesh.bin"), ramses = dir.file("part_00001.out00001");
    const std::vector<Case> cases = {
        {"mesh, no block read", 6, tiny, "mesh.bin",
         {{"infile", mesh}, {"num_blocks", "1"}, {"x", "2000"}, {"y", "2000"}, {"z", "2000"},
          {"C1", "0"}},
         "'" + mesh + "' ends before the end of block 1", "reader/mesh_reader"},
        {"TIPSY gas count", 11, tipsy.data, "snap.tipsy",
         {{"infile", dir.file("snap.tipsy")}, {"swap_endian", "F"}},
         "'" + dir.file("snap.tipsy") + "' ends before the end of gas records",
         "reader/tipsy_reader"},
        {"labelled-block header", 2, labelled.data, "snap_000",
         {{"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"}, {"ptype0", "1"}},
         "'" + dir.file("snap_000") + "' ends before the end of block POS",
         "reader/gadget_reader"},
        {"plain snapshot header", 4, plain.data, "plain",
         {{"infile", dir.file("plain")}, {"swap_endian", "F"}, {"ptype0", "1"},
          {"color_is_vector0", "T"}},
         "'" + dir.file("plain") + "' ends before the end of Position record",
         "reader/millenium_reader"},
        {"RAMSES particle count", 13, ramsesHeaderOnly(huge), "part_00001.out00001",
         {{"infile", dir.file("part_")}},
         "'" + ramses + "' ends before the end of the x positions", "reader/ramses_reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno_test::writeFile(dir.file(c.fileName), c.file);
        reader_test::expectRefusal(c.simtype, c.keys, c.message, c.unit);
    }
}
