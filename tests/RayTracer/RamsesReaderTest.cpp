// RAMSES particle files (simtype 13): the per-CPU files of one output, single
// or double precision, and the refusals.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::readParticles;

namespace {

// Writes RAMSES particle files byte by byte and checks what the reader makes of them. CpuFile
// describes one per-CPU file and turns itself into bytes; the tests store these under the names
// the reader derives from infile and fidx, then run it with a parameter set. Good files are
// checked for values, order and printed text, damaged ones for the exact refusal and for leaving
// no particles behind.
const char kUnit[] = "reader/ramses_reader";

struct CpuFile {
    int ncpu = 1;
    std::vector<double> x, y, z, vx, vy, vz; // one value per particle
    bool doubles = false;
    bool longSeed = true;   // a 16-byte seed record, else 8
    bool doubleMass = true; // 8-byte star masses, else 4
    // Setting it makes the header disagree with the records, which are still written at the
    // vectors' length.
    std::optional<int> npart; // the header's count when not the vectors' length

    // Each record is framed by a 4-byte length marker on both sides. With the default widths the
    // eight header records take 12 + 12 + 12 + 24 + 12 + 16 + 16 + 12 = 116 bytes; six records of
    // positions and velocities follow, then one for the mass.
    std::string bytes() const
    {
        const int n = npart ? *npart : int(x.size());
        Bytes b;
        // The argument's type sets the record's length: 2.0 gives 8 bytes and 2.0f gives 4, hence
        // the explicit casts for integers.
        const auto one = [&](auto v) { b.record(Bytes().put(v).data); };
        one(std::int32_t(ncpu));
        one(std::int32_t(3));
        one(std::int32_t(n));
        b.record(std::string(longSeed ? 16 : 8, '\x5a'));
        one(std::int32_t(0));
        if (doubleMass) {
            one(2.0);
            one(0.5);
        } else {
            one(2.0f);
            one(0.5f);
        }
        one(std::int32_t(0));
        for (const auto* values : {&x, &y, &z, &vx, &vy, &vz}) {
            // A file without particles still gets all its records, each with length 0.
            Bytes r;
            for (double v : *values)
                doubles ? r.put(v) : r.put(float(v));
            b.record(r.data);
        }
        // Mass, identity and level follow and are not read.
        b.record(std::string(x.size() * (doubles ? 8 : 4), '\0'));
        return b.data;
    }
};

CpuFile workedParticle(bool doubles)
{
    CpuFile f;
    f.x = {0.5};
    f.y = {0.25};
    f.z = {1.0};
    f.vx = {0.002};
    f.vy = {0.0};
    f.vz = {-0.001};
    f.doubles = doubles;
    return f;
}

} // namespace

TEST(RamsesReader, WorkedParticleWithTheDefaults)
{
    quarno_test::ScratchDir dir;
    for (bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "double" : "single");
        // The name is infile, the output number (1 without fidx) padded to five digits, ".out" and
        // the CPU number padded likewise. The second pass overwrites the first file.
        quarno_test::writeFile(dir.file("part_00001.out00001"), workedParticle(doubles).bytes());
        const auto p = readParticles(13, Entries{{"infile", dir.file("part_")}});
        ASSERT_EQ(p.size(), 1u);
        // Positions come out multiplied by 10000 by default. 0.5, 0.25 and 1 are exact in both
        // precisions, so both passes expect the same numbers.
        EXPECT_EQ(p[0].x, 5000.f);
        EXPECT_EQ(p[0].y, 2500.f);
        EXPECT_EQ(p[0].z, 10000.f);
        // Velocities become the colour, here 500 times larger: 0.002 gives 1 and -0.001 gives
        // -0.5. Negative colours are kept.
        EXPECT_EQ(p[0].e.r, 1.f);
        EXPECT_EQ(p[0].e.g, 0.f);
        EXPECT_EQ(p[0].e.b, -0.5f);
        EXPECT_EQ(p[0].r, 100.f);
        EXPECT_EQ(p[0].I, 1.f);
        EXPECT_EQ(p[0].type, 0);
        EXPECT_TRUE(p[0].active);
    }
}

TEST(RamsesReader, CpuFilesInOrderWhateverTheirPrecisionAndHeaderWidths)
{
    quarno_test::ScratchDir dir;
    CpuFile first;
    first.ncpu = 3;
    first.x = {1, 2};
    first.y = first.z = first.vx = first.vy = first.vz = {0, 0};
    first.longSeed = false;
    first.doubleMass = false;
    CpuFile empty;
    // If this count were used, the reader would go looking for CPU files 4 to 99, which do not
    // exist.
    empty.ncpu = 99; // only CPU file 1's count is used
    empty.doubles = true;
    CpuFile third = first;
    third.x = {3, 4, 5};
    third.y = third.z = third.vx = third.vy = third.vz = {0, 0, 0};
    third.doubles = true;
    third.longSeed = true;
    quarno_test::writeFile(dir.file("out_00042.out00001"), first.bytes());
    quarno_test::writeFile(dir.file("out_00042.out00002"), empty.bytes());
    quarno_test::writeFile(dir.file("out_00042.out00003"), third.bytes());

    // Scale 1 keeps the stored positions, so x can serve as the particle's number across the
    // files. The type 2.9 is cut to 2, not rounded to 3.
    paramfile params(Entries{{"infile", dir.file("out_")},
                             {"fidx", "42"},
                             {"ramses_scale3d", "1"},
                             {"ramses_type", "2.9"},
                             {"ramses_active", "0"},
                             {"ramses_radius", "7"}},
                     false);
    // The vector of an earlier scene is replaced.
    std::vector<particle_sim> p(4);
    const std::string out =
        kaleiro_test::captureStreams([&] { ramses_reader(params, p); }).out;
    // 2 + 0 + 3 particles; the 4 that were there before are gone.
    ASSERT_EQ(p.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p[k].x, float(k + 1));
        EXPECT_EQ(p[k].type, 2);
        EXPECT_FALSE(p[k].active);
        EXPECT_EQ(p[k].r, 7.f);
    }
    EXPECT_EQ(out, "Reading Ramses file\nfilename: " + dir.file("out_00042.out00001") +
                       "\nTotal particles in Ramses files: 5\nTotal particles read in: 5\n"
                       "Read complete\n");

    // ncpu 0: the first file is counted, none is read.
    first.ncpu = 0;
    quarno_test::writeFile(dir.file("out_00042.out00001"), first.bytes());
    EXPECT_TRUE(readParticles(13, Entries{{"infile", dir.file("out_")}, {"fidx", "42"}}).empty());
}

TEST(RamsesReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    const std::string cpu1 = dir.file("part_00001.out00001");
    const std::string cpu2 = dir.file("part_00001.out00002");
    // Announces three CPU files where only two get written, so the refusal names the third.
    CpuFile two = workedParticle(false);
    two.ncpu = 3;
    CpuFile negative = workedParticle(false);
    negative.npart = -2;
    CpuFile wrongCount = workedParticle(false);
    wrongCount.npart = 2; // records of one particle, a header of two
    std::string badTrail = workedParticle(false).bytes();
    // The trailing marker of the x positions: the header records take 116
    // bytes, then 4 + 4 bytes of the first record.
    badTrail[116 + 8] = 5;
    // Double precision, so each position or velocity record takes 4 + 8 + 4 = 16 bytes.
    const std::string good = workedParticle(true).bytes();

    struct Case {
        const char* name;
        std::string first, second;
        Entries keys;
        std::string message;
    };
    const Entries base = {{"infile", dir.file("part_")}};
    // The wrong count expects 2 * 4 = 8 bytes and finds 4. The short file loses 30 of its last 32
    // bytes, which are the z velocity and mass records, so only 2 bytes of the z velocities
    // remain. A changed lowest marker byte turns the length 4 into 5. The number 123456 is wider
    // than the five-digit padding and appears in full.
    const std::vector<Case> cases = {
        {"third CPU file missing", two.bytes(), two.bytes(), base,
         "File not found: " + dir.file("part_00001.out00003")},
        {"output number", good, "", {{"infile", dir.file("part_")}, {"fidx", "123456"}},
         "File not found: " + dir.file("part_123456.out00001")},
        {"negative count", negative.bytes(), "", base,
         "'" + cpu1 + "' gives the negative particle count -2"},
        {"record of another length", wrongCount.bytes(), "", base,
         "The record of the x positions in '" + cpu1 + "' holds 4 bytes, not 8 for 2 particles"},
        {"trailing marker", badTrail, "", base,
         "The record markers of the x positions in '" + cpu1 + "' differ (4,5)"},
        {"short file", good.substr(0, good.size() - 30), "", base,
         "'" + cpu1 + "' ends before the end of the z velocities"},
        {"header marker", "\x05" + good.substr(1), "", base,
         "Wrong record marker 5 at byte 0 of " + cpu1 + ": the ncpu record holds 4 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno_test::writeFile(cpu1, c.first);
        // Both files are rewritten for each row, so none sees the bytes of the row before. An
        // empty second file does no harm where the first announces one CPU.
        quarno_test::writeFile(cpu2, c.second);
        reader_test::expectRefusal(13, c.keys, c.message, kUnit);
    }
}
