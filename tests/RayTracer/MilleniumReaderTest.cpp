// Plain snapshots in the fixed record order (simtype 4): record location by
// counting, 4- and 8-byte identifiers, presence masks, colour and intensity
// sources, and the refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "ReaderFixtures.h"
#include "TestSupport.h"
#include "readers/millenium_reader.h"

using namespace quarno;
using reader_test::Bytes;
using reader_test::Entries;
using reader_test::readParticles;

namespace {

// Unit named in each expected refusal, passed on to expectRefusal with the message.
const char kUnit[] = "reader/millenium_reader";
typedef std::array<std::int32_t, 6> Counts;

// Each value encodes where it came from, so a wrong offset shows up in the number itself: file 1,
// type 1, particle 0 gives x = 11000, and c = 2 adds 0.5. The quarter steps and the small sizes
// are exact in a float, which lets the tests compare with EXPECT_EQ. Values stay distinct as long
// as k is below 1000.
float posOf(int f, int t, int k, int c) { return float(10000 * f + 1000 * t + k) + 0.25f * c; }
// Same encoding at a smaller scale: file 0, type 1, particle 2 gives 12.5. Here k must stay below
// 10 to keep the values distinct.
float hsmlOf(int f, int t, int k) { return 0.5f + float(100 * f + 10 * t + k); }
// The 5000 here and the 7000 in dispOf keep these two records apart from hsmlOf, so that a value
// taken from the wrong record cannot pass.
float rhoOf(int f, int t, int k) { return 5000.f + float(100 * f + 10 * t + k); }
float dispOf(int f, int t, int k) { return 7000.f + float(100 * f + 10 * t + k); }

// One file of the plain layout; every record holds every particle.
struct PlainFile {
    // Goes into every particle value except the identifiers, and into the header time, so
    // particles of different files can be told apart.
    int fileNo = 0;
    Counts npart = {0, 0, 0, 0, 0, 0};
    bool reversed = true; // the reader's default swap_endian reads the other order
    // Bytes per identifier. 8 writes a real 64-bit number, any other width writes that many copies
    // of the byte k.
    int idWidth = 4;

    // Collects the seven payloads side by side in one pass over the particles, then writes them
    // out one after another as records. Nothing is cached, so a test can change a field and call
    // it again for a new image.
    std::string bytes() const
    {
        Bytes header(reversed), pos(reversed), vel(reversed), id(reversed), hsml(reversed),
            rho(reversed), disp(reversed);
        // The six counts take bytes 0 to 23 of the header payload. The reader finds a type inside
        // a record by adding up these counts, so they must agree with the loops below.
        header.putAll(std::vector<std::int32_t>(npart.begin(), npart.end()));
        // Zero bytes up to offset 72, where the 8-byte time has to start.
        header.data.resize(72, '\0');
        header.put(0.25 + fileNo);
        // The reader refuses a header whose length is not 256, so the rest is filled with zero
        // bytes.
        header.data.resize(256, '\0');
        // Type is the outer loop: in every payload all particles of type 0 come first, then type 1
        // and so on. Type 1 therefore starts after npart[0] particles.
        for (int t = 0; t < 6; ++t)
            for (int k = 0; k < npart[t]; ++k) {
                for (int c = 0; c < 3; ++c) {
                    pos.put(posOf(fileNo, t, k, c));
                    // The negated position makes a velocity recognisable by its sign.
                    vel.put(-posOf(fileNo, t, k, c));
                }
                // The short form is appended as raw bytes and so has no byte order. Only its
                // length matters to these tests, which never compare an identifier.
                if (idWidth == 8)
                    id.put(std::uint64_t(k));
                else
                    id.data.append(std::size_t(idWidth), char(k));
                hsml.put(hsmlOf(fileNo, t, k));
                rho.put(rhoOf(fileNo, t, k));
                disp.put(dispOf(fileNo, t, k));
            }
        Bytes file(reversed);
        // This is the fixed record order that the reader relies on. A record puts a 4-byte length
        // word before and after its payload, so the header takes bytes 0 to 263 and the position
        // payload starts at byte 268.
        for (const Bytes* r : {&header, &pos, &vel, &id, &hsml, &rho, &disp})
            file.record(r->data);
        return file.data;
    }
};

} // namespace

// Size, colour and intensity all come from records behind the identifiers, so they can only be
// right if the reader steps over the identifier record by the correct length.
TEST(MilleniumReader, FourAndEightByteIdsAreSteppedOverAlike)
{
    quarno_test::ScratchDir dir;
    PlainFile file;
    // Only type 1 is read below; the two particles of type 0 are there so that a start offset has
    // to be applied in every record.
    file.npart = {2, 3, 0, 0, 0, 0};
    // With size_fix0 at 0 the radius is the stored value times size_fac0. The masks have one bit
    // per particle type: 3 says types 0 and 1 have sizes, 63 says all six types are present in the
    // record.
    const Entries keys = {{"infile", dir.file("snap")},
                          {"ptype0", "1"},
                          {"size_fix0", "0"},
                          {"size_fac0", "2"},
                          {"size_present0", "3"},
                          {"color_field0", "1"},
                          {"color_fac0", "0.5"},
                          {"color_present0", "63"},
                          {"intensity_field0", "2"},
                          {"intensity_present0", "63"}};
    // Five particles make an identifier record of 20 bytes at width 4 and 40 bytes at width 8; the
    // results must be the same.
    for (int width : {4, 8}) {
        SCOPED_TRACE(width);
        file.idWidth = width;
        quarno_test::writeFile(dir.file("snap"), file.bytes());
        const auto p = readParticles(4, keys);
        ASSERT_EQ(p.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(p[k].x, posOf(0, 1, k, 0));
            EXPECT_EQ(p[k].z, posOf(0, 1, k, 2));
            EXPECT_EQ(p[k].r, 2 * hsmlOf(0, 1, k));
            // A scalar colour fills only the first component, scaled by color_fac0; the second
            // stays 0.
            EXPECT_EQ(p[k].e.r, 0.5f * rhoOf(0, 1, k));
            EXPECT_EQ(p[k].e.g, 0.f);
            EXPECT_EQ(p[k].I, dispOf(0, 1, k));
            // The type stored in a particle is the number of the parameter entry, here 0, not the
            // snapshot type 1 chosen by ptype0.
            EXPECT_EQ(p[k].type, 0);
        }
    }
    // Neither width: the IDs cannot be stepped over.
    file.idWidth = 6;
    // Five identifiers of 6 bytes make 30, which is neither 20 nor 40; the message quotes both
    // length words.
    quarno_test::writeFile(dir.file("snap"), file.bytes());
    reader_test::expectRefusal(4, keys, "ID skip length is not 40 ! (30,30)", kUnit);
}

// Three files and two parameter entries check the order of the result: file by file, and within a
// file entry by entry.
TEST(MilleniumReader, FilesAndEntriesInOrderWithPresenceMasks)
{
    quarno_test::ScratchDir dir;
    // File 1 has no particles of type 0 and file 2 none of type 1, so an entry that finds nothing
    // in a file must not shift the ones that follow.
    const Counts counts[3] = {{3, 4, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    for (int f = 0; f < 3; ++f) {
        PlainFile file;
        file.fileNo = f;
        file.npart = counts[f];
        quarno_test::writeFile(dir.file("snap." + std::to_string(f)), file.bytes());
    }
    // Entry 0 gives no size_fix and no presence mask, so it runs on the defaults. Entry 1 fixes
    // its radius at 3 and declares type 0 present in the colour record.
    Entries keys = {{"infile", dir.file("snap")},
                    {"numfiles", "3"},
                    {"ptypes", "2"},
                    {"ptype0", "0"},
                    {"ptype1", "1"},
                    {"size_fix1", "3"},
                    {"color_field0", "0"},
                    {"color_is_vector0", "T"},
                    {"color_field1", "0"},
                    {"color_is_vector1", "T"},
                    {"color_present1", "1"}};
    // The reader is called directly here, since the test also needs the time and the printed text.
    paramfile params(keys, false);
    std::vector<particle_sim> p;
    double time = 0;
    const std::string out = kaleiro_test::captureStreams([&] {
                                gadget_millenium_reader(params, p, 0, &time);
                            }).out;
    // 3 + 4 from file 0, 2 from file 1 and 1 from file 2.
    ASSERT_EQ(p.size(), 10u);
    // File 0: gas 0..2, dm 0..3; file 1: dm 0..1; file 2: gas 0.
    const int order[10][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {0, 1, 1},
                              {0, 1, 2}, {0, 1, 3}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const int f = order[i][0], t = order[i][1], k = order[i][2];
        EXPECT_EQ(p[i].x, posOf(f, t, k, 0));
        EXPECT_EQ(p[i].type, t);
        // Entry 0 sets no size key, and its radius comes out as 1.
        EXPECT_EQ(p[i].r, t == 1 ? 3.f : 1.f);
        EXPECT_EQ(p[i].I, 1.f);
        // Entry 1's colour mask has bit 0 set: the gas velocities come first.
        EXPECT_EQ(p[i].e.g, -posOf(f, t, k, 1));
    }
    // Each file has the time 0.25 plus its number, so 2.25 is the time of the last file.
    EXPECT_EQ(time, 2.25);
    EXPECT_NE(out.find(" Timestamp from file : 2.25\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Reading positions ...\n Task: 0 reading file " + dir.file("snap.0")),
              std::string::npos);
    // The echo shows the first and the last particle. The stream prints six significant digits, so
    // 20000.25 appears as 20000.2.
    EXPECT_NE(out.find("   -> 0,0.25,0.5\n   -> 20000,20000.2,20000.5\n"), std::string::npos)
        << out;

    // Without the bit, entry 1 reads the payload from its start: the gas
    // velocities of file 0 for its first particles.
    keys["color_present1"] = "0";
    // q[3] is the first type 1 particle of file 0. It now gets -0.25, the velocity of particle 0
    // of type 0, instead of its own -1000.25.
    const auto q = readParticles(4, keys);
    EXPECT_EQ(q[3].e.g, -posOf(0, 0, 0, 1));
}

// The file is not empty, but its two particles are of type 4 and none of them is selected. With no
// first or last particle to show, the echo lines must be left out.
TEST(MilleniumReader, NoEchoWithoutParticles)
{
    quarno_test::ScratchDir dir;
    PlainFile file;
    file.npart = {0, 0, 0, 0, 2, 0};
    quarno_test::writeFile(dir.file("snap"), file.bytes());
    paramfile params(Entries{{"infile", dir.file("snap")}, {"color_is_vector0", "T"}}, false);
    std::vector<particle_sim> p;
    const std::string out = kaleiro_test::captureStreams([&] {
                                // A null time pointer must be accepted: the caller here does not
                                // ask for the time.
                                gadget_millenium_reader(params, p, 0, nullptr);
                            }).out;
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(out.find("->"), std::string::npos) << out;
}

// Every case starts from the same good file and keys and changes as little as it needs, so the
// message can be traced to that change.
TEST(MilleniumReader, RefusalsLeaveNoParticles)
{
    quarno_test::ScratchDir dir;
    PlainFile good;
    good.npart = {2, 3, 0, 0, 0, 0};
    const std::string bytes = good.bytes();
    const std::string path = dir.file("snap");
    const Entries base = {{"infile", path}, {"color_is_vector0", "T"}};

    std::string unmatched = bytes;
    // Byte 263 is the low byte of the closing word, so 0x100 becomes 0x1ff, which the message
    // reports as 511.
    unmatched[263] = '\xff'; // the header's closing length word: 255 in big-endian order
    Bytes big(true);
    big.put(std::int32_t(-4));
    std::string negative = bytes;
    // Offset 4 is the first count, right behind the opening length word.
    negative.replace(4, 4, big.data);
    std::string posMarker = bytes;
    // The payload starts at 268 and holds 5 particles * 3 components * 4 bytes = 60 bytes; + 3
    // reaches the low byte of the big-endian word that follows.
    posMarker[268 + 60 + 3] = char(61); // trailing word of the positions: 61, not 60

    // The changes are laid over the base keys; an empty list leaves them as they are.
    struct Case {
        const char* name;
        std::string file;
        Entries changes;
        std::string message;
    };
    // In the byte order case, 256 read the wrong way round is 0x00010000 = 65536. The truncated
    // file lacks only the last 4 bytes, so intensity_field0 = 2 is needed to make the reader use
    // that final record.
    const std::vector<Case> cases = {
        {"header words differ", unmatched, {}, "Header is not matched ! (256,511)"},
        {"byte order", bytes, {{"swap_endian", "F"}}, "Header length is not 256 ! (65536,65536)"},
        {"negative count", negative, {},
         "The header of '" + path + "' gives type 0 the negative particle count -4"},
        {"short file", bytes.substr(0, 200), {}, "'" + path + "' ends before the end of the header record"},
        {"positions marker", posMarker, {},
         "The length words of the Position record in '" + path + "' differ (60,61)"},
        {"truncated dispersions", bytes.substr(0, bytes.size() - 4),
         {{"intensity_field0", "2"}}, "'" + path + "' ends before the end of Velocity dispersion record"},
        {"numfiles 0", bytes, {{"numfiles", "0"}},
         "Number of files must be larger or equal number of parallel reads ..."},
        {"tasks", bytes, {{"numfiles", "2"}, {"readparallel", "2"}},
         "Number of tasks must be larger or equal number of parallel reads ..."},
        {"files multiple", bytes, {{"numfiles", "3"}, {"readparallel", "2"}},
         "Number of files must be a multiple of number of parallel reads ..."},
        {"readparallel 0", bytes, {{"readparallel", "0"}},
         "readparallel is 0: at least one task must read"},
        {"type 6", bytes, {{"ptype0", "6"}}, "ptype0 is 6: particle types are 0 to 5"},
        {"velocity not vector", bytes, {{"color_is_vector0", "F"}},
         "Color type 0 has to be declared as a vector !!!"},
        {"density as vector", bytes, {{"color_field0", "1"}},
         "Color type 1 has not to be declared as a vector !!!"},
        {"colour 3", bytes, {{"color_field0", "3"}, {"color_is_vector0", "F"}},
         "Color type 3 not known !!!"},
        {"intensity 4", bytes, {{"intensity_field0", "4"}}, "Intensity type 4 not known !!!"},
        {"missing file", bytes, {{"infile", dir.file("none")}},
         "could not open input file! <" + dir.file("none") + ">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so damage from the case before does not carry over. The
        // missing file case ignores it and points infile elsewhere.
        quarno_test::writeFile(path, c.file);
        Entries keys = base;
        // Assignment replaces a base key such as infile and adds one that is not there yet.
        for (const auto& change : c.changes)
            keys[change.first] = change.second;
        reader_test::expectRefusal(4, keys, c.message, kUnit);
    }
}
