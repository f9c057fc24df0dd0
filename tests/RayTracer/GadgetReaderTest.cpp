// Labelled-block snapshots (simtype 2): byte order, multi-file snapshots,
// sampling, the per-entry blocks, identifiers and velocities, the analysis
// mode and the refusals.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "KaleiroTestSupport.h"
#include "ReaderFixtures.h"
#include "TestSupport.h"
#include "readers/gadget_reader.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::labelledBlock;
using reader_test::readParticles;

namespace {

// Place name that expectRefusal gets for failures raised by the reader itself; a missing key is
// reported under the parameter file's name instead.
const char kUnit[] = "reader/gadget_reader";
// One count for each particle type, indexed by the type number 0 to 5.
typedef std::array<std::uint32_t, 6> Counts;

// Values of particle k of type t in file f.
float posOf(int f, int t, int k, int c) { return float(10000 * f + 1000 * t + k) + 0.25f * c; }
// The negated position, so velocities read from the wrong block differ in sign.
float velOf(int f, int t, int k, int c) { return -posOf(f, t, k, c); }
// Only type 0 values reach the file. Particle 1 of file 0 has 0.5 + 1 = 1.5.
float hsmlOf(int f, int t, int k) { return 0.5f + float(100 * f + 10 * t + k); }
// The top two bits are set so that both identifier patches show: masking to 30 bits clears them,
// and adding 0x20000000 turns 0xC0000000 into 0xE0000000 without wrapping round.
std::uint32_t idOf(int f, int t, int k) { return 0xC0000000u + std::uint32_t(1000 * f + 100 * t + k); }

// One snapshot file: HEAD, POS, VEL, ID and an HSML block for the gas,
// followed by extra blocks; every count in every type's section.
struct SnapshotFile {
    // Goes into every particle value and into the header time, so a test can tell which file a
    // result came from.
    int fileNo = 0;
    // Particles of each type in this file; bytes() writes exactly this many.
    Counts npart = {0, 0, 0, 0, 0, 0};
    // Totals over the whole snapshot, written to the header as given and not checked against
    // npart.
    Counts nall = {0, 0, 0, 0, 0, 0};
    // True writes the header and all standard blocks in the byte order opposite to the host's.
    bool reversed = false;
    // Pairs of label and data, appended in this order after HSML. The data is written as it
    // stands, so the caller must prepare it in the file's byte order.
    std::vector<std::pair<std::string, std::string>> extra;

    // Builds the whole file in memory. The blocks are collected side by side in one pass over the
    // particles and then written one after another, each with its label record.
    std::string bytes() const
    {
        reader_test::GadgetHeader h;
        for (int t = 0; t < 6; ++t) {
            h.npart[t] = npart[t];
            h.nall[t] = nall[t];
        }
        // File 0 gets 0.5, file 1 gets 1.5 and so on, which reveals whose header supplied the
        // time.
        h.time = 0.5 + fileNo;
        h.boxsize = 100.0;
        h.omega = 0.3;
        h.lambda = 0.7;
        h.hubble = 0.71;
        Bytes file(reversed), pos(reversed), vel(reversed), id(reversed), hsml(reversed);
        // Types run in the outer loop, so each block holds one section per type in rising order.
        // With counts {2, 3} that is two gas values followed by three of type 1; the expected
        // indices in the tests rest on this.
        for (int t = 0; t < 6; ++t)
            for (int k = 0; k < int(npart[t]); ++k) {
                for (int c = 0; c < 3; ++c) {
                    pos.put(posOf(fileNo, t, k, c));
                    vel.put(velOf(fileNo, t, k, c));
                }
                id.put(idOf(fileNo, t, k));
                if (t == 0)
                    hsml.put(hsmlOf(fileNo, t, k));
            }
        labelledBlock(file, "HEAD", h.bytes(reversed));
        labelledBlock(file, "POS", pos.data);
        labelledBlock(file, "VEL", vel.data);
        labelledBlock(file, "ID", id.data);
        // Written even when there is no gas; the block is then empty.
        labelledBlock(file, "HSML", hsml.data);
        for (const auto& block : extra)
            labelledBlock(file, block.first, block.second);
        return file.data;
    }
};

// Everything a reader call hands back, plus what it printed.
struct Result {
    std::vector<particle_sim> p;
    std::vector<uint32> id;
    std::vector<vec3f> vel;
    // Start values no test header contains, so a time or box size left unset is noticed.
    double time = -1, boxsize = -1;
    std::string out;
};

// Takes the parameters by reference because the reader also stores header values in them, which a
// caller can look up afterwards. Mode 0 reads particles only, 1 adds identifiers and 2 adds
// velocities as well; snr is the snapshot number in the file name.
Result readSnapshot(paramfile& params, int mode = 0, int snr = 0)
{
    Result r;
    r.out = kaleiro_test::captureStreams([&] {
                gadget_reader(params, mode, r.p, r.id, r.vel, snr, r.time, r.boxsize);
            }).out;
    return r;
}

// For tests that need only the result: the parameter object lives just for this call.
Result readSnapshot(const Entries& entries, int mode = 0, int snr = 0)
{
    paramfile params(entries, false);
    return readSnapshot(params, mode, snr);
}

// Here t is the particle type in the file, while entry is the position in the ptype list, and
// p.type must hold the latter. The coordinates are compared exactly, since quarters of this size
// have no rounding error in a float.
void expectPosition(const particle_sim& p, int f, int t, int k, int entry)
{
    SCOPED_TRACE("file " + std::to_string(f) + " type " + std::to_string(t) + " particle " +
                 std::to_string(k));
    EXPECT_EQ(p.x, posOf(f, t, k, 0));
    EXPECT_EQ(p.y, posOf(f, t, k, 1));
    EXPECT_EQ(p.z, posOf(f, t, k, 2));
    EXPECT_EQ(p.type, entry);
}

} // namespace

TEST(GadgetReader, ReadsEitherByteOrderWhateverSwapEndianSays)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    file.npart = file.nall = {3, 0, 0, 0, 0, 0};
    // Both byte orders are tried with both settings, so in two of the four passes the setting is
    // wrong and the reader has to find the order itself.
    for (bool reversed : {false, true})
        for (const char* swap : {"F", "T"}) {
            SCOPED_TRACE(std::string(reversed ? "other order" : "host order") + ", swap " + swap);
            file.reversed = reversed;
            quarno_test::writeFile(dir.file("snap_000"), file.bytes());
            // The name is the infile prefix followed by the snapshot number in three digits, here
            // snap_000. With more than one file a dot and the file index follow.
            const Result r = readSnapshot(Entries{{"infile", dir.file("snap_")},
                                                  {"AnalyzeSimulationOnly", "F"},
                                                  {"ptype0", "0"},
                                                  {"swap_endian", swap}});
            ASSERT_EQ(r.p.size(), 3u);
            for (int k = 0; k < 3; ++k)
                expectPosition(r.p[k], 0, 0, k, 0);
            EXPECT_EQ(r.time, 0.5);
            EXPECT_EQ(r.boxsize, 100.0);
        }
    // Files of different byte order in one snapshot: each file is opened
    // with swap_endian again.
    file.reversed = true;
    quarno_test::writeFile(dir.file("mixed_000.0"), file.bytes());
    file.reversed = false;
    file.fileNo = 1;
    quarno_test::writeFile(dir.file("mixed_000.1"), file.bytes());
    const Result r = readSnapshot(Entries{{"infile", dir.file("mixed_")},
                                          {"numfiles", "2"},
                                          {"AnalyzeSimulationOnly", "F"},
                                          {"ptype0", "0"}});
    // Each header still gives a total of 3, but two files of 3 particles make 6: the result
    // follows the counts of the single files.
    ASSERT_EQ(r.p.size(), 6u);
    // Particles 2 and 3 lie on either side of the border between the files, where the byte order
    // changes.
    expectPosition(r.p[2], 0, 0, 2, 0);
    expectPosition(r.p[3], 1, 0, 0, 0);
}

TEST(GadgetReader, ThreeFilesAreReadInOrderEntryByEntry)
{
    quarno_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("data/snapdir_005").c_str(), 0700), 0);
    // The columns add up to 3, 8 and 3 for types 0, 1 and 4, which is what nall is set to below.
    // File 1 has no type 0 or type 4 particles, so empty sections are covered as well.
    const Counts counts[3] = {{2, 3, 0, 0, 1, 0}, {0, 4, 0, 0, 0, 0}, {1, 1, 0, 0, 2, 0}};
    for (int f = 0; f < 3; ++f) {
        SnapshotFile file;
        file.fileNo = f;
        file.npart = counts[f];
        file.nall = {3, 8, 0, 0, 3, 0};
        // Only the middle file has the other byte order, so the reader must switch and then switch
        // back.
        file.reversed = (f == 1);
        quarno_test::writeFile(dir.file("data/snapdir_005/snap_005." + std::to_string(f)),
                               file.bytes());
    }
    // The path is put together from datadir, then snapdir with the number, then infile with the
    // number and file index. The object has a name because the test reads a header value back from
    // it.
    paramfile params(Entries{{"infile", "snap_"},
                             {"datadir", dir.file("data")},
                             {"snapdir", "snapdir_"},
                             {"numfiles", "3"},
                             {"AnalyzeSimulationOnly", "F"},
                             {"ptypes", "2"},
                             {"ptype0", "1"},
                             {"ptype1", "4"}},
                     false);
    const Result r = readSnapshot(params, 0, 5);
    // The list asks for types 1 and 4, so 8 + 3 = 11; the three gas particles are left out.
    ASSERT_EQ(r.p.size(), 11u);
    // Per file: the type 1 particles (entry 0), then the type 4 ones.
    const int expected[11][3] = {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 4, 0}, {1, 1, 0}, {1, 1, 1},
                                 {1, 1, 2}, {1, 1, 3}, {2, 1, 0}, {2, 4, 0}, {2, 4, 1}};
    // Type 1 is entry 0 and type 4 is entry 1, hence the mapping in the last argument.
    for (int i = 0; i < 11; ++i)
        expectPosition(r.p[i], expected[i][0], expected[i][1], expected[i][2],
                       expected[i][1] == 1 ? 0 : 1);
    EXPECT_EQ(r.time, 2.5); // the last header read
    // No key sets hubble, so this value was put there from the file header.
    EXPECT_EQ(params.find<double>("hubble"), 0.71);
    EXPECT_NE(r.out.find("    Type 1 (dm):    8\n"), std::string::npos) << r.out;
    // One task reads all three files itself, and its own particle count equals the total.
    EXPECT_NE(r.out.find(" Reading 3 files by 1 tasks ... \n Task 0/1\n"
                         " NTaskPerRead/NFilePerRead 1,3\n ThisTaskReads,0\n DataFromTask,-1\n"
                         " NPartThis,11\n"),
              std::string::npos)
        << r.out;
}

TEST(GadgetReader, SamplingKeepsEveryDthParticleOfEachSection)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    file.npart = file.nall = {7, 5, 0, 0, 0, 0};
    quarno_test::writeFile(dir.file("snap_000"), file.bytes());
    // A size_fix0 of 0 makes the gas take its sizes from the HSML block, so the sampling of a
    // per-particle block is tested along with the positions.
    const Entries base = {{"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"},
                          {"ptypes", "2"},               {"ptype0", "0"},
                          {"ptype1", "1"},               {"sampler", "T"},
                          {"size_fix0", "0"},            {"size_label0", "HSML"}};
    struct Case {
        const char* factor;
        int d;
        const char* note;
    };
    // The step is 100 divided by the factor, rounded down: 100 / 33 gives 3 and 100 / 60 gives 1,
    // which means no sampling. Factors outside 1 to 100 get their own message and also keep every
    // particle.
    const Case cases[] = {
        {"50", 2, ""},
        {"33", 3, ""},
        {"60", 1, "No sampling occuring.\n"},
        {"100", 1, "No sampling occuring.\n"},
        {"0", 1, "Sample factor given is not a valid percentage, no sampling occuring\n"},
        {"101", 1, "Sample factor given is not a valid percentage, no sampling occuring\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Entries keys = base;
        keys["sample_factor"] = c.factor;
        const Result r = readSnapshot(keys);
        // floor(n / d) of each section: 0, d, 2d, ...
        const int gas = 7 / c.d, dm = 5 / c.d;
        ASSERT_EQ(r.p.size(), std::size_t(gas + dm));
        for (int k = 0; k < gas; ++k) {
            expectPosition(r.p[k], 0, 0, k * c.d, 0);
            // The size must come from the same source particle as the position; a block read
            // without the step would give neighbours' sizes.
            EXPECT_EQ(r.p[k].r, hsmlOf(0, 0, k * c.d));
        }
        for (int k = 0; k < dm; ++k)
            expectPosition(r.p[gas + k], 0, 1, k * c.d, 1);
        // Comparing with 0 requires the note to be the first thing printed.
        EXPECT_EQ(r.out.find(c.note), 0u) << r.out;
    }
    // Interpolation switches sampling off.
    Entries keys = base;
    keys["sample_factor"] = "50";
    // Mode 1 asks for identifiers, so all 7 + 5 particles come back despite the factor of 50.
    const Result r = readSnapshot(keys, 1);
    EXPECT_EQ(r.p.size(), 12u);
    EXPECT_EQ(r.out.find(" Cannot sample and interpolate. No sampling occuring\n"), 0u);
}

TEST(GadgetReader, EntriesTakeSizesColoursAndIntensitiesFromTheirBlocks)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    file.npart = file.nall = {2, 3, 0, 0, 0, 0};
    // A colour block of the dark matter that holds the gas first (mask 3),
    // an intensity block of the gas alone, a vector colour of every type.
    Bytes dmColour, gasIntensity;
    // The first two values belong to the gas and the last three to the dark matter.
    for (float v : {11.f, 12.f, 21.f, 22.f, 23.f})
        dmColour.put(v);
    for (float v : {0.25f, 0.75f})
        gasIntensity.put(v);
    // Five particles with three components each, numbered 0 to 14, so particle i has 3i, 3i + 1
    // and 3i + 2.
    Bytes vec;
    for (int i = 0; i < 15; ++i)
        vec.put(float(i));
    file.extra = {{"COL1", dmColour.data}, {"INT0", gasIntensity.data}, {"VCOL", vec.data}};
    quarno_test::writeFile(dir.file("snap_000"), file.bytes());

    // The present values are bit masks over the particle types that have a section in the block:
    // 63 means all six types, 3 means types 0 and 1, and 1 the gas alone. Entry 0 gets its size
    // from a block and entry 1 a fixed one.
    Entries keys = {{"infile", dir.file("snap_")},
                    {"AnalyzeSimulationOnly", "F"},
                    {"ptypes", "2"},
                    {"ptype0", "0"},
                    {"ptype1", "1"},
                    {"size_fix0", "0"},
                    {"size_label0", "HSML"},
                    {"size_fac0", "2"},
                    {"size_fix1", "0.5"},
                    {"color_label0", "VCOL"},
                    {"color_is_vector0", "T"},
                    {"color_fac0", "10"},
                    {"color_present0", "63"},
                    {"color_label1", "COL1"},
                    {"color_present1", "3"},
                    {"color_fac1", "2"},
                    {"intensity_label0", "INT0"},
                    {"intensity_present0", "1"}};
    Result r = readSnapshot(keys);
    ASSERT_EQ(r.p.size(), 5u);
    // The factor applies to the value from the block: 2 * 1.5 = 3.
    EXPECT_EQ(r.p[1].r, 2 * hsmlOf(0, 0, 1));
    EXPECT_EQ(r.p[2].r, 0.5f);
    // Particle 1 has the vector 3, 4, 5, and the factor 10 makes that 30, 40, 50.
    EXPECT_EQ(r.p[1].e.r, 30.f);
    EXPECT_EQ(r.p[1].e.b, 50.f);
    // Bit 0 of color_present1 set: the gas section is passed over.
    EXPECT_EQ(r.p[2].e.r, 42.f);
    EXPECT_EQ(r.p[4].e.r, 46.f);
    EXPECT_EQ(r.p[4].e.g, 0.f); // a scalar colour sets red only
    EXPECT_EQ(r.p[4].e.b, 0.f);
    EXPECT_EQ(r.p[0].I, 0.25f);
    EXPECT_EQ(r.p[1].I, 0.75f);
    EXPECT_EQ(r.p[3].I, 1.f); // no INT0 section of the dark matter: label XXXX
    EXPECT_EQ(r.out.find(" Cannot find color field"), std::string::npos);
    // The missing intensity block of entry 1 goes without a line: only entry
    // 0's is reported.
    EXPECT_EQ(r.out.find(" Cannot find intensity field"), std::string::npos);

    // Without the present bit of the gas, the dark matter reads from the
    // block's start.
    keys["color_present1"] = "2";
    r = readSnapshot(keys);
    // The mask 2 names type 1 alone, so the reader skips nothing and takes 11 as its first value:
    // 2 * 11 = 22.
    EXPECT_EQ(r.p[2].e.r, 22.f);
}

TEST(GadgetReader, DefaultKeysGiveFixedSizeWhiteColourAndUnitIntensity)
{
    quarno_test::ScratchDir dir;
    for (int f = 0; f < 2; ++f) {
        SnapshotFile file;
        file.fileNo = f;
        // There is no gas, so entry 0 of the list selects an empty section in both files.
        file.npart = file.nall = {0, 2, 0, 0, 0, 0};
        quarno_test::writeFile(dir.file("snap_000." + std::to_string(f)), file.bytes());
    }
    const Result r = readSnapshot(Entries{{"infile", dir.file("snap_")},
                                          {"numfiles", "2"},
                                          {"AnalyzeSimulationOnly", "F"},
                                          {"ptypes", "2"},
                                          {"ptype0", "0"},
                                          {"ptype1", "1"}});
    ASSERT_EQ(r.p.size(), 4u);
    for (const particle_sim& p : r.p) {
        EXPECT_EQ(p.r, 1.f);
        EXPECT_EQ(p.e.r, 1.f);
        EXPECT_EQ(p.e.g, 1.f);
        EXPECT_EQ(p.e.b, 1.f);
        EXPECT_EQ(p.I, 1.f);
        // All four particles belong to entry 1.
        EXPECT_EQ(p.type, 1);
    }
    // The colour line for every entry and file, the intensity line once.
    std::size_t colour = 0, intensity = 0;
    // Stepping one past each match lets the next search find the following occurrence; without the
    // step the loop would stay on the same one for ever.
    for (std::size_t at = 0; (at = r.out.find(" Cannot find color field <XXXX> ...\n", at)) !=
                             std::string::npos;
         ++at)
        ++colour;
    for (std::size_t at = 0; (at = r.out.find(" Cannot find intensity field", at)) !=
                             std::string::npos;
         ++at)
        ++intensity;
    // Two entries times two files; entry 0 is reported although it has no particles.
    EXPECT_EQ(colour, 4u);
    EXPECT_EQ(intensity, 1u);
}

// Sections long enough to be spread over several threads: the defaults and
// the identifier patches reach every particle of every section, whatever
// the thread count.
TEST(GadgetReader, DefaultsAndIdPatchesReachEveryParticleOnAnyThreadCount)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    // The odd section lengths do not divide evenly: 70001 leaves a remainder with both 3 and 8
    // threads, so a loop split that loses the tail would leave particles unset.
    file.npart = file.nall = {70001, 0, 0, 0, 69999, 0};
    quarno_test::writeFile(dir.file("snap_000"), file.bytes());
    const Entries keys = {{"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"},
                          {"ptypes", "2"},               {"ptype0", "0"},
                          {"ptype1", "4"},               {"size_fix0", "1.5"},
                          {"size_fix1", "2"}};
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        // Created anew in each pass, so every thread count is set just for its own read.
        const kaleiro_test::ThreadVariable variable(threads);
        // Mode 2 is needed to get identifiers at all.
        const Result r = readSnapshot(keys, 2);
        ASSERT_EQ(r.p.size(), 140000u);
        ASSERT_EQ(r.id.size(), 140000u);
        // The checks inside are ASSERTs so that the first bad particle ends the test instead of
        // printing up to 140000 failures.
        for (std::size_t k = 0; k < r.p.size(); ++k) {
            const particle_sim& p = r.p[k];
            const bool gas = k < 70001;
            // Index within the particle's own section: particle 70001 is number 0 of type 4.
            const int kk = gas ? int(k) : int(k - 70001);
            ASSERT_TRUE(p.e.r == 1.f && p.e.g == 1.f && p.e.b == 1.f && p.I == 1.f) << k;
            ASSERT_EQ(p.r, gas ? 1.5f : 2.f) << k;
            ASSERT_EQ(r.id[k], gas ? idOf(0, 0, kk) & 0x3FFFFFFFu : idOf(0, 4, kk) + 0x20000000u)
                << k;
        }
    }
}

TEST(GadgetReader, InterpolationAddsPatchedIdsAndVelocities)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    // In the result, particles 0 and 1 are gas, 2 is type 1, and 3 and 4 are stars.
    file.npart = file.nall = {2, 1, 0, 0, 2, 0};
    quarno_test::writeFile(dir.file("snap_000"), file.bytes());
    const Entries keys = {{"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"},
                          {"ptypes", "3"},               {"ptype0", "0"},
                          {"ptype1", "1"},               {"ptype2", "4"}};
    Result r = readSnapshot(keys, 2);
    ASSERT_EQ(r.id.size(), 5u);
    ASSERT_EQ(r.vel.size(), 5u);
    EXPECT_EQ(r.id[0], idOf(0, 0, 0) & 0x3FFFFFFFu); // gas: the low 30 bits
    // Type 1 identifiers are passed on unchanged; only gas and stars are patched.
    EXPECT_EQ(r.id[2], idOf(0, 1, 0));
    EXPECT_EQ(r.id[4], idOf(0, 4, 1) + 0x20000000u); // stars: moved up, modulo 2^32
    // Particle 3 is the first star, so its y velocity is -(4000 + 0.25).
    EXPECT_EQ(r.vel[3].y, velOf(0, 4, 0, 1));
    EXPECT_NE(r.out.find(" WARNING: Patching IDs for gas particles!"), std::string::npos);
    EXPECT_NE(r.out.find(" WARNING: Patching IDs for star particles!"), std::string::npos);

    // Mode 1: identifiers only; the velocity vector is left as it was.
    paramfile params(keys, false);
    Result ids;
    // Two marker elements are put in beforehand, so clearing or filling the vector would change
    // its size.
    ids.vel.assign(2, vec3f(7, 7, 7));
    kaleiro_test::captureStreams([&] {
        gadget_reader(params, 1, ids.p, ids.id, ids.vel, 0, ids.time, ids.boxsize);
    });
    EXPECT_EQ(ids.id.size(), 5u);
    EXPECT_EQ(ids.vel.size(), 2u);
}

TEST(GadgetReader, AnalysisModeSuggestsParametersAndReturnsNoParticles)
{
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    file.npart = file.nall = {0, 4, 0, 0, 0, 0};
    quarno_test::writeFile(dir.file("dm_000"), file.bytes());
    // The list and size keys are left out, since in this mode the reader proposes them.
    Result r = readSnapshot(Entries{{"infile", dir.file("dm_")}, {"AnalyzeSimulationOnly", "T"}});
    EXPECT_TRUE(r.p.empty());
    EXPECT_NE(r.out.find("To vizualize the dm particles"), std::string::npos) << r.out;
    // Positions 1000..1003 (+0.25, +0.5): box 3 x 3 x 3 for 4 particles.
    EXPECT_NE(r.out.find("size_fix0=0.377976\ncamera_x=1001.5\ncamera_y=1006.25\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("palette0="), std::string::npos);
    // The normal position pass, which announces itself with this line, must not run.
    EXPECT_EQ(r.out.find(" Reading positions"), std::string::npos);

    // Gas is preferred for the suggestion even though the file holds more dark matter, 4 particles
    // against 2.
    file.npart = file.nall = {2, 4, 0, 0, 0, 0};
    quarno_test::writeFile(dir.file("gas_000"), file.bytes());
    r = readSnapshot(Entries{{"infile", dir.file("gas_")}, {"AnalyzeSimulationOnly", "T"}});
    EXPECT_TRUE(r.p.empty());
    EXPECT_NE(r.out.find("To vizualize the gas particles"), std::string::npos);
    EXPECT_NE(r.out.find("colorbar=TRUE\npalette0=palettes/OldKaleiro.pal\nbrightness0=2.0\n"),
              std::string::npos)
        << r.out;
    // No size line for the gas: the camera follows the suggestion directly.
    EXPECT_NE(r.out.find("color_label0=U\ncamera_x="), std::string::npos) << r.out;
}

TEST(GadgetReader, BlockSearchStepsOverOtherBlocksAndIgnoresLabelPadding)
{
    quarno_test::ScratchDir dir;
    const std::string path = dir.file("blocks");
    // The blocks are written in the other byte order while the stream is opened without swapping,
    // so the first search has to detect the order.
    Bytes file(true);
    // The label is shorter than the four characters stored in the file, so it is padded, and the
    // search must still match it.
    labelledBlock(file, "AB", "xyz");
    labelledBlock(file, "ID", "0123456789");
    labelledBlock(file, "    ", "");
    quarno_test::writeFile(path, file.data);
    bifstream in;
    in.open(path.c_str(), false);
    // Returns the size of the data and leaves the stream in front of the data record, so the next
    // read yields the leading marker, which is 10 as well.
    EXPECT_EQ(gadget_find_block(in, "ID"), 10);
    EXPECT_TRUE(in.swapOnRead); // flipped by the first label record
    std::int32_t marker = 0;
    in >> marker;
    EXPECT_EQ(marker, 10);
    EXPECT_EQ(gadget_find_block(in, ""), 0);
    // A block that is not there gives a negative result, which no real block size can be.
    EXPECT_EQ(gadget_find_block(in, "IDX"), -8);
    EXPECT_EQ(gadget_find_block(in, "ID  "), -8); // names are not trimmed
    // A failed search runs to the end of the file, yet the stream must remain usable for the next
    // one.
    EXPECT_TRUE(in.good());
    // AB is the first block in the file, so finding it after the others shows that each search
    // starts again from the beginning.
    EXPECT_EQ(gadget_find_block(in, "AB"), 3);
}

TEST(GadgetReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    SnapshotFile good;
    good.npart = good.nall = {2, 0, 0, 0, 0, 0};
    // The cases below spoil copies of these bytes, so each has one defect and the rest stays
    // readable.
    const std::string goodBytes = good.bytes();
    const Entries base = {{"infile", dir.file("snap_")},
                          {"AnalyzeSimulationOnly", "F"},
                          {"ptype0", "0"}};

    // Header in the plain layout: its first marker, 256, reads as 65536
    // with the swap state flipped.
    Bytes plain;
    plain.record(reader_test::GadgetHeader().bytes(false));
    // The label size of POS below 8: skipping by it would not move on.
    std::string smallSize = goodBytes;
    // Points at the label text. The block size follows 4 bytes later, the label record's closing
    // marker after 8, and the leading marker of the data record after 12; the two replacements
    // below rely on these offsets.
    const std::size_t posLabel = goodBytes.find("POS ");
    const std::int32_t four = 4;
    smallSize.replace(posLabel + 4, 4, std::string(reinterpret_cast<const char*>(&four), 4));
    // The POS data record's leading marker one byte short of its label.
    std::string badMarker = goodBytes;
    // The right value is 24: two particles with three floats of 4 bytes each.
    const std::int32_t wrong = 23;
    badMarker.replace(posLabel + 12, 4, std::string(reinterpret_cast<const char*>(&wrong), 4));
    // A header alone, and a header with a POS block too short for its counts.
    reader_test::GadgetHeader twoGas;
    twoGas.npart[0] = twoGas.nall[0] = 2;
    Bytes noPos;
    labelledBlock(noPos, "HEAD", twoGas.bytes(false));
    // Copies the file that has only a header and then adds a block of 12 bytes, room for one
    // particle where two are announced.
    Bytes tooFew = noPos;
    labelledBlock(tooFew, "POS", std::string(12, '\0'));

    const std::string file = dir.file("snap_000");
    // The changes are laid over the base keys, so a row lists only what differs.
    struct Case {
        const char* name;
        std::string bytes;
        Entries changes;
        std::string message;
    };
    // The first rows spoil the file and the later ones the keys. In the truncated file, the 3
    // missing bytes belong to the closing marker of HSML, the last block; the cut is reported even
    // though no key asks for that block.
    const std::vector<Case> cases = {
        {"empty file", "", {}, "Header block not found"},
        {"plain layout", plain.data, {}, "wrong structure in GADGET file: 65536"},
        {"label size below 8", smallSize, {},
         "The label record POS in '" + file + "' gives the block size 4, below 8"},
        {"data marker", badMarker, {},
         "The record markers of block POS in '" + file + "' are 23 and 24, its label gives 24"},
        {"truncated", goodBytes.substr(0, goodBytes.size() - 3), {},
         "'" + file + "' ends before the end of block HSML"},
        {"no POS", noPos.data, {}, "Block POS not found in '" + file + "'"},
        {"POS too short", tooFew.data, {},
         "Block POS of '" + file + "' holds 12 bytes, too few for the 2 particles of type 0"},
        {"no size block", goodBytes, {{"size_fix0", "0"}, {"size_label0", "RHO"}},
         "Size block RHO not found in '" + file + "'"},
        {"type 6", goodBytes, {{"ptype0", "6"}}, "ptype0 is 6: particle types are 0 to 5"},
        {"type -1", goodBytes, {{"ptypes", "2"}, {"ptype1", "-1"}},
         "ptype1 is -1: particle types are 0 to 5"},
        {"negative list", goodBytes, {{"ptypes", "-1"}}, "ptypes is -1: it counts list entries"},
        {"readparallel 0", goodBytes, {{"readparallel", "0"}},
         "readparallel is 0: at least one task must read"},
        {"numfiles 0", goodBytes, {{"numfiles", "0"}},
         "Number of files must be larger or equal number of parallel reads ..."},
        {"more readers than files", goodBytes, {{"readparallel", "2"}},
         "Number of files must be larger or equal number of parallel reads ..."},
        {"more readers than tasks", goodBytes, {{"readparallel", "2"}, {"numfiles", "2"}},
         "Number of tasks must be larger or equal number of parallel reads ..."},
        {"files not a multiple", goodBytes, {{"readparallel", "2"}, {"numfiles", "3"}},
         "Number of files must be a multiple of number of parallel reads ..."},
        {"missing file", goodBytes, {{"infile", dir.file("other_")}},
         "could not open input file! <" + dir.file("other_000") + ">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is overwritten for each case, so nothing from the previous one remains.
        quarno_test::writeFile(file, c.bytes);
        // A fresh copy of the base keys keeps one case's changes out of the next.
        Entries keys = base;
        for (const auto& change : c.changes)
            keys[change.first] = change.second;
        reader_test::expectRefusal(2, keys, c.message, kUnit);
    }
    // Puts the intact file back, so the missing key is the only thing left to refuse.
    quarno_test::writeFile(file, goodBytes);
    Entries keys = base;
    keys.erase("AnalyzeSimulationOnly");
    reader_test::expectRefusal(2, keys, "Cannot find the key 'AnalyzeSimulationOnly'.",
                               "cxxsupport/paramfile");
}

TEST(GadgetReader, SnapshotNumberOfMoreThanThreeDigitsIsRefused)
{
    paramfile params(Entries{{"infile", "snap_"}, {"AnalyzeSimulationOnly", "F"}}, false);
    // The vectors start with one element each, so the test can see that they were emptied and not
    // merely left alone.
    std::vector<particle_sim> p(1);
    std::vector<uint32> id(1);
    std::vector<vec3f> vel(1);
    double time = 0, boxsize = 0;
    kaleiro_test::expectFailure(
        [&] { gadget_reader(params, 2, p, id, vel, 1000, time, boxsize); }, "number too large",
        "cxxsupport/string_utils");
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(id.empty());
    EXPECT_TRUE(vel.empty());
}

TEST(GadgetReader, EachEntryReadsItsOwnSectionWhateverTheListOrder)
{
    // Types listed out of order, and one twice: every entry finds its own
    // section instead of walking the blocks out of step.
    quarno_test::ScratchDir dir;
    SnapshotFile file;
    file.npart = file.nall = {2, 3, 0, 0, 0, 0};
    quarno_test::writeFile(dir.file("snap_000"), file.bytes());
    const Result r = readSnapshot(Entries{{"infile", dir.file("snap_")},
                                          {"AnalyzeSimulationOnly", "F"},
                                          {"ptypes", "3"},
                                          {"ptype0", "1"},
                                          {"ptype1", "0"},
                                          {"ptype2", "1"}});
    // Three particles of type 1, two of type 0, and the same three of type 1 again.
    ASSERT_EQ(r.p.size(), 8u);
    for (int k = 0; k < 3; ++k) {
        expectPosition(r.p[k], 0, 1, k, 0);
        // The repeated type returns the same positions but carries entry 2, which keeps the two
        // copies apart.
        expectPosition(r.p[5 + k], 0, 1, k, 2);
    }
    for (int k = 0; k < 2; ++k)
        expectPosition(r.p[3 + k], 0, 0, k, 1);
}
