/*
 * Builds Gadget snapshots in memory, in format 1 or 2 and either byte order, runs GadgetSource
 * over them and compares the tables it writes byte for byte. A SnapshotSpec goes through build to
 * become file bytes plus the offsets where its blocks end, which the damage and truncation tests
 * use to aim their cuts and patches. For larger cases a particle model gives both sides:
 * modelPayload writes a block's values into the snapshot and modelTables derives the expected
 * columns from the same formula, so both must number particles alike. The reader works in two
 * passes, readHeader and then readData, and the second may run only if the first returned 0.
 * Expected values are held as 32-bit patterns, so floats and integer identifiers are compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "GadgetSource.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using quarno_test::bitsOf;
using quarno_test::readFile;
using quarno_test::ScratchDir;
using quarno_test::writeFile;

namespace {

// ---- Snapshot bytes, built from the published Gadget layouts ----

std::string word32(uint32_t value, bool big)
{
    // The bytes are taken from memory below, so this swap assumes a little-endian host: 8 becomes
    // 08 00 00 00 without it and 00 00 00 08 with it.
    if (big)
        value = __builtin_bswap32(value);
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// The 8-byte counterpart of word32, used for the doubles of the header: the table masses, the
// times and the cosmological values.
std::string word64(double value, bool big)
{
    uint64_t bits;
    // Copying the bits into an integer lets the byte swap work on them without a conversion of the
    // value.
    std::memcpy(&bits, &value, 8);
    if (big)
        bits = __builtin_bswap64(bits);
    return std::string(reinterpret_cast<const char*>(&bits), 8);
}

// Block payload of 4-byte floats without length markers; framed adds those.
std::string floatsOf(const std::vector<float>& values, bool big)
{
    std::string bytes;
    for (float value : values)
        bytes += word32(bitsOf(value), big);
    return bytes;
}

// Block payload of 4-byte integers, used for identifiers. Negative values keep their two's
// complement bits through the cast.
std::string intsOf(const std::vector<int32_t>& values, bool big)
{
    std::string bytes;
    for (int32_t value : values)
        bytes += word32(static_cast<uint32_t>(value), big);
    return bytes;
}

using Counts = std::array<int32_t, 6>;
using Masses = std::array<double, 6>;

// Everything that build needs for one snapshot. The blocks are written as given and are not
// checked against npart or mass, which lets a test describe a file that contradicts its own
// header.
struct SnapshotSpec {
    // The value 2 puts a tag record before the header and before each block; other values give the
    // untagged layout.
    int format = 1;
    bool big = false;
    // Particles of each type, in the order of kTypeNames.
    Counts npart{};
    // Table mass of each type. Zero means that the particles' masses stand in the MASS block; any
    // other value holds for the whole type, which then has no values in that block.
    Masses mass{};
    // Tag (format 2; padded to four characters with blanks) and payload.
    std::vector<std::pair<std::string, std::string>> blocks;
};

// Element 0 of blockEnds is the end of the header and element k the end of the k-th block counted
// from 1. Element k is therefore also where block k counted from 0 starts, with its tag record in
// format 2 or its length marker in format 1.
struct BuiltSnapshot {
    std::string bytes;
    std::vector<std::size_t> blockEnds; // file length after the header and after each block
};

// Lays out the header fields in file order: the counts take bytes 0 to 23 and the masses bytes 24
// to 71. Inside a format 1 file each offset is 4 higher because of the leading marker, so the halo
// count is at byte 8.
std::string header256(const Counts& npart, const Masses& mass, bool big)
{
    std::string h;
    for (int32_t n : npart)
        h += word32(static_cast<uint32_t>(n), big);
    for (double m : mass)
        h += word64(m, big);
    h += word64(0.5, big) + word64(1.0, big);             // time, redshift
    h += word32(0, big) + word32(0, big);                  // flag_sfr, flag_feedback
    for (int32_t n : npart)
        h += word32(static_cast<uint32_t>(n), big);        // npartTotal
    h += word32(0, big) + word32(1, big);                  // flag_cooling, num_files
    h += word64(100, big) + word64(0.3, big) + word64(0.7, big) + word64(0.7, big);
    h += word32(0, big) + word32(0, big);                  // stellar age, metals
    h += std::string(24, '\0') + word32(0, big);           // high words, entropy flag
    // The fields above end at byte 196; zeros fill the rest, since the length markers around the
    // header must say 256.
    h.resize(256, '\0');
    return h;
}

// Puts the payload's length before and after it, as Fortran does for unformatted records. A
// payload of 36 bytes takes 44 in the file, and an empty one still takes 8.
std::string framed(const std::string& payload, bool big)
{
    const std::string marker = word32(static_cast<uint32_t>(payload.size()), big);
    return marker + payload + marker;
}

// The 16-byte record that names the next block in format 2: marker 8, four characters, the
// distance to the next tag record, marker 8. The distance counts the block's two markers as well,
// so a 36-byte payload gives 44.
std::string tagRecord(std::string tag, std::size_t payloadBytes, bool big)
{
    // Also cuts a longer tag to four characters, because the record's own markers promise exactly
    // 8 bytes.
    tag.resize(4, ' ');
    return word32(8, big) + tag + word32(static_cast<uint32_t>(payloadBytes + 8), big) +
           word32(8, big);
}

// Joins header and blocks and notes the file length after each. With three particles the format 1
// header ends at 264 and POS at 308; in format 2 the tag records move these ends to 280 and 340.
BuiltSnapshot build(const SnapshotSpec& spec)
{
    BuiltSnapshot out;
    if (spec.format == 2)
        out.bytes += tagRecord("HEAD", 256, spec.big);
    out.bytes += framed(header256(spec.npart, spec.mass, spec.big), spec.big);
    out.blockEnds.push_back(out.bytes.size());
    for (const auto& block : spec.blocks) {
        if (spec.format == 2)
            out.bytes += tagRecord(block.first, block.second.size(), spec.big);
        out.bytes += framed(block.second, spec.big);
        out.blockEnds.push_back(out.bytes.size());
    }
    return out;
}

// ---- Running the reader ----

struct ImportRun {
    // The start value -99 marks a pass that did not run. As readData is skipped after a failed
    // readHeader, a data result of 1 also proves that the header pass succeeded.
    int header = -99;
    int data = -99;
    int format = 0;
    int blocks = 0;
    std::string err;
    std::string out;
};

// The settings that tests vary; runImport fills in the rest of the import options with fixed
// values.
struct GadgetOptions {
    std::string endian = "little";
    // Zero leaves the reader's own chunk size in place, because runImport then does not call
    // setChunkRows.
    uint64_t chunkRows = 0;
    unsigned threads = 0; // 0: the default
    std::string kind = "table";
    std::array<double, 3> comp{{0, 0, 0}};
};

// Runs both passes on one GadgetSource with its output captured. It reports results instead of
// asserting them, so the same helper serves imports that must succeed and imports that must fail.
ImportRun runImport(const std::string& input, const std::string& output,
                    const GadgetOptions& options = GadgetOptions())
{
    GadgetSource source;
    ImportOptions given;
    given.input = input;
    given.output = output;
    given.volume = options.kind == "volume";
    given.cellComp = options.comp;
    given.endianity = options.endian;
    given.missingValue = -1e23f;
    given.textValue = -1e15f;
    source.setImportOptions(given);
    if (options.chunkRows)
        source.setChunkRows(options.chunkRows);
    if (options.threads) {
        RunSettings settings;
        settings.threads = options.threads;
        source.setRunSettings(settings);
    }
    ImportRun run;
    // Capture covers both passes, and no return lies between start and end: a stream left captured
    // would upset the next test that captures it.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    run.header = source.readHeader();
    // The data pass relies on what the header pass found, so it runs only after a result of 0.
    if (run.header == 0)
        run.data = source.readData();
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    run.format = source.format();
    run.blocks = source.blockCount();
    return run;
}

// stderr without the block log of the format 2 walk.
std::vector<std::string> messageLines(const std::string& err)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix. The m_sizeBlock_END lines share this prefix,
        // so both kinds of log line are dropped.
        if (line.rfind("m_sizeBlock", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// ---- Expected tables ----

struct ExpectedTable {
    // One name per column, in the order in which the columns follow each other in the data file.
    std::vector<std::string> names;
    // Patterns instead of floats let identifier columns, which keep their integer bits, stand
    // beside float columns.
    std::vector<std::vector<uint32_t>> columns; // bit patterns
};

// The .head file that belongs to a table: value type, number of columns, number of rows, byte
// order, then one column name per line. The byte order is little even for a big-endian snapshot,
// since the tables are written in that order.
std::string headerText(uint64_t rows, const std::vector<std::string>& names)
{
    std::string text = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                       "\nlittle\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// Compares a table and its .head file with the expected ones. The data file holds whole columns
// one after another, so with 4 rows column 2 starts at byte 32.
void expectTable(const std::string& dataFile, const ExpectedTable& expected)
{
    SCOPED_TRACE(dataFile);
    const uint64_t rows = expected.columns.empty() ? 0 : expected.columns[0].size();
    EXPECT_EQ(readFile(dataFile + ".head"), headerText(rows, expected.names));
    std::string data;
    for (const auto& column : expected.columns)
        for (uint32_t bits : column)
            data += word32(bits, false);
    const std::string written = readFile(dataFile);
    // The sizes must agree before the columns are cut out, because substr throws when its start
    // lies past the end of the string. The ASSERT leaves only this function; the calling test goes
    // on.
    ASSERT_EQ(written.size(), data.size());
    for (std::size_t c = 0; c < expected.columns.size(); ++c) {
        const std::string got = written.substr(4 * c * rows, 4 * rows);
        // Comparing column by column makes a failure name the column that went wrong.
        EXPECT_EQ(got, data.substr(4 * c * rows, 4 * rows)) << "column " << expected.names[c];
    }
}

std::vector<uint32_t> floatBits(const std::vector<float>& values)
{
    std::vector<uint32_t> bits;
    for (float value : values)
        bits.push_back(bitsOf(value));
    return bits;
}

// A particle model: every value a function of the block, the particle's
// place in the file (all types counted in type order) and the component.
float modelValue(int block, int particle, int component)
{
    // Block 1, particle 2, component 2 gives 1000 + 2 + 0.25 + 0.5 = 1002.75. The steps are binary
    // fractions and the values small, so floats hold them exactly, and values of different blocks
    // stay apart while there are fewer than 1000 particles.
    return static_cast<float>(block * 1000 + particle) + 0.125f * static_cast<float>(component) +
           0.5f;
}

// Says which particles have values in a block. Gas means type 0 only, and Mass means the types
// whose table mass is 0. Skip writes values for every particle, as All does, but expects no
// column, which suits a tag that the reader passes over.
enum class Feeds { All, Gas, Mass, Skip };

// Describes one block for both modelPayload and modelTables. Its position in the list is the block
// number that goes into modelValue, so both functions must be given the same list.
struct ModelBlock {
    std::string tag;
    int width;   // values per particle
    Feeds feeds; // which particles the block holds values for
    bool ids;    // int32 identifiers instead of floats
};

// Payload of one model block for the counts and masses.
std::string modelPayload(int index, const ModelBlock& block, const Counts& npart,
                         const Masses& mass, bool big)
{
    std::vector<float> values;
    std::vector<int32_t> ids;
    // Counts on through all types and also past particles without values in this block, since the
    // for statement advances it before the next round. Thus a particle has the same number in
    // every block, and modelTables can find it again.
    int particle = 0;
    for (int type = 0; type < 6; ++type) {
        for (int i = 0; i < npart[type]; ++i, ++particle) {
            const bool holds = block.feeds == Feeds::All || block.feeds == Feeds::Skip ||
                               (block.feeds == Feeds::Gas && type == 0) ||
                               (block.feeds == Feeds::Mass && mass[type] == 0);
            if (!holds)
                continue;
            for (int c = 0; c < block.width; ++c) {
                // Identifiers start at 7, so particle 0 has 7 and particle 1 has 8. They do not
                // depend on the block.
                if (block.ids)
                    ids.push_back(7 + particle);
                else
                    values.push_back(modelValue(index, particle, c));
            }
        }
    }
    return block.ids ? intsOf(ids, big) : floatsOf(values, big);
}

// Turns a model into a spec by computing the payload of each block. The bytes are already in the
// wanted order here, so big must also reach the spec for its markers and header.
SnapshotSpec modelSnapshot(int format, bool big, const Counts& npart, const Masses& mass,
                           const std::vector<ModelBlock>& blocks)
{
    SnapshotSpec spec;
    spec.format = format;
    spec.big = big;
    spec.npart = npart;
    spec.mass = mass;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        spec.blocks.push_back(
            {blocks[b].tag, modelPayload(static_cast<int>(b), blocks[b], npart, mass, big)});
    return spec;
}

// The tables a snapshot of model blocks must give, column by column; a
// mass block adds a column of the table mass for the types that have one.
std::map<int, ExpectedTable> modelTables(const Counts& npart, const Masses& mass,
                                         const std::vector<ModelBlock>& blocks)
{
    std::map<int, ExpectedTable> tables;
    // Number of the first particle of the current type, the counterpart of the running count in
    // modelPayload. With counts 3, 0, 2 the third type starts at 3.
    int first = 0;
    for (int type = 0; type < 6; ++type) {
        // A type without particles gets no entry, just as the reader writes no file for it.
        if (npart[type] == 0)
            continue;
        ExpectedTable& table = tables[type];
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const ModelBlock& block = blocks[b];
            std::string name;
            // Reading through a stream strips the blanks around a tag, so " RHO" gives the column
            // name RHO. Letter case stays as it is.
            std::istringstream(block.tag) >> name;
            if (block.feeds == Feeds::Skip || (block.feeds == Feeds::Gas && type != 0))
                continue;
            for (int c = 0; c < block.width; ++c) {
                std::vector<uint32_t> column;
                for (int i = 0; i < npart[type]; ++i) {
                    const int particle = first + i;
                    if (block.ids)
                        column.push_back(static_cast<uint32_t>(7 + particle));
                    else if (block.feeds == Feeds::Mass && mass[type] != 0)
                        column.push_back(bitsOf(static_cast<float>(mass[type])));
                    else
                        column.push_back(bitsOf(modelValue(static_cast<int>(b), particle, c)));
                }
                table.columns.push_back(column);
                // Three values per particle become three columns: POS gives POS_X, POS_Y and
                // POS_Z.
                table.names.push_back(block.width == 3 ? name + "_" + "XYZ"[c] : name);
            }
        }
        first += npart[type];
    }
    return tables;
}

const char* const kTypeNames[6] = {"GAS", "HALO", "DISK", "BULGE", "STARS", "BNDRY"};

// The block order that format 1 relies on, as its blocks carry no names. Several tests pick blocks
// by index, 2 for ID and 3 for MASS, so these places must not change.
const std::vector<ModelBlock> kFormat1Blocks = {
    {"POS", 3, Feeds::All, false}, {"VEL", 3, Feeds::All, false},  {"ID", 1, Feeds::All, true},
    {"MASS", 1, Feeds::Mass, false}, {"U", 1, Feeds::Gas, false},  {"RHO", 1, Feeds::Gas, false},
    {"HSML", 1, Feeds::Gas, false},
};

std::vector<std::string> sortedEntries(const ScratchDir& dir) { return dir.entries(); }

} // namespace

// Hand-written numbers: two gas particles and one halo particle whose mass
// is in the header, so the MASS block holds the two gas masses only and the
// gas blocks after it must still land in the right columns.
TEST(GadgetSource, Format1ValuesByHand)
{
    ScratchDir dir;
    SnapshotSpec spec;
    spec.npart = {2, 1, 0, 0, 0, 0};
    spec.mass = {0, 5.0, 0, 0, 0, 0};
    // The position block holds nine floats for three particles: the first six belong to the gas
    // and 7, 8, 9 to the halo particle. The tags stay empty because format 1 does not write them.
    spec.blocks = {
        {"", floatsOf({1, 2, 3, 4, 5, 6, 7, 8, 9}, false)},
        {"", floatsOf({0.5f, 1.5f, 2.5f, -1, -2, -3, 9, 8, 7}, false)},
        {"", intsOf({7, 8, 9}, false)},
        {"", floatsOf({0.25f, 0.75f}, false)},
        {"", floatsOf({10, 11}, false)},
        {"", floatsOf({20, 21}, false)},
        {"", floatsOf({30, 31}, false)},
    };
    writeFile(dir.file("snap"), build(spec).bytes);
    const ImportRun run = runImport(dir.file("snap"), dir.file("run.bin"));
    ASSERT_EQ(run.header, 0) << run.err;
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.format, 1);
    EXPECT_EQ(run.err, "");

    ExpectedTable gas;
    gas.names = {"POS_X", "POS_Y", "POS_Z", "VEL_X", "VEL_Y", "VEL_Z",
                 "ID",    "MASS",  "U",     "RHO",   "HSML"};
    // Columns are listed one by one while the snapshot stores particle by particle, so POS_X of
    // the gas takes 1 and 4. The identifiers 7 and 8 are plain integers and not float patterns.
    gas.columns = {floatBits({1, 4}), floatBits({2, 5}),       floatBits({3, 6}),
                   floatBits({0.5f, -1}), floatBits({1.5f, -2}), floatBits({2.5f, -3}),
                   {7, 8},           floatBits({0.25f, 0.75f}), floatBits({10, 11}),
                   floatBits({20, 21}), floatBits({30, 31})};
    expectTable(dir.file("runGAS.bin"), gas);
    ExpectedTable halo;
    halo.names = {"POS_X", "POS_Y", "POS_Z", "VEL_X", "VEL_Y", "VEL_Z", "ID", "MASS"};
    // Identifier 9 is the third in the file, after the two of the gas, and the mass 5 comes from
    // the header. U, RHO and HSML give this table no column.
    halo.columns = {floatBits({7}), floatBits({8}), floatBits({9}), floatBits({9}),
                    floatBits({8}), floatBits({7}), {9},            floatBits({5})};
    expectTable(dir.file("runHALO.bin"), halo);
    // The whole directory is compared, so a file for an empty type or a leftover working file
    // would fail the test.
    EXPECT_EQ(sortedEntries(dir), (std::vector<std::string>{"runGAS.bin", "runGAS.bin.head",
                                                            "runHALO.bin", "runHALO.bin.head",
                                                            "snap"}));
}

// One particle model written in both formats and both byte orders gives the
// same tables at every chunk size and thread count, empty types skipped and
// a type with a table mass filled in.
TEST(GadgetSource, EveryLayoutAndChunkSizeGivesTheSameTables)
{
    // The second counts give a copy enough blocks of up to 5 particles to
    // keep every slot of the readers busy and to write several blocks in
    // one call, and 261 particles leave a short last block and a short last
    // step of the vector split.
    const Masses mass = {0, 0, 0, 0, 1.5, 0};
    // In the first counts only the stars have a table mass, so the MASS block holds 6 values for
    // 10 particles. In the second, chunks of 5 split the 261 halo particles into 52 full ones and
    // a last one of 1.
    for (const Counts& npart : {Counts{3, 0, 2, 0, 4, 1}, Counts{0, 261, 0, 0, 0, 2}}) {
    const auto expected = modelTables(npart, mass, kFormat1Blocks);
    for (int format : {1, 2}) {
        for (bool big : {false, true}) {
            // Chunk 0 keeps the reader's default size.
            for (uint64_t chunk : {0, 1, 2, 3, 4, 5}) {
            for (unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE("format " + std::to_string(format) + (big ? " big" : " little") +
                             " chunk " + std::to_string(chunk) + " threads " +
                             std::to_string(threads) + " halo " + std::to_string(npart[1]));
                // A new directory for each combination, so that tables of an earlier run cannot
                // satisfy the comparison.
                ScratchDir dir;
                writeFile(dir.file("snap"),
                          build(modelSnapshot(format, big, npart, mass, kFormat1Blocks)).bytes);
                GadgetOptions options;
                options.endian = big ? "big" : "little";
                options.chunkRows = chunk;
                options.threads = threads;
                const ImportRun run = runImport(dir.file("snap"), dir.file("run.bin"), options);
                ASSERT_EQ(run.header, 0) << run.err;
                ASSERT_EQ(run.data, 0) << run.err;
                EXPECT_EQ(run.format, format);
                EXPECT_EQ(messageLines(run.err), std::vector<std::string>());
                std::vector<std::string> files = {"snap"};
                for (const auto& table : expected) {
                    const std::string name = std::string("run") + kTypeNames[table.first] + ".bin";
                    expectTable(dir.file(name), table.second);
                    files.push_back(name);
                    files.push_back(name + ".head");
                }
                // The files were added in type order, where GAS comes before DISK; the directory
                // listing is in name order.
                std::sort(files.begin(), files.end());
                EXPECT_EQ(sortedEntries(dir), files);
            }
            }
        }
    }
    }
}

// Format 2 names its blocks: letter case is kept in the column names,
// unknown blocks are skipped by their length in either byte order, gas-only
// blocks reach the gas table only, a repeated block gives its columns twice.
TEST(GadgetSource, Format2BlocksByTag)
{
    const Counts npart = {2, 1, 0, 0, 0, 0};
    const Masses mass = {};
    // Index 11 repeats the tag of index 0 with other values, 11000 and up instead of 0 and up, so
    // the test can tell whether the second pair of columns came from the second block.
    const std::vector<ModelBlock> blocks = {
        {"pos ", 3, Feeds::All, false}, {"Vel ", 3, Feeds::All, false},
        {"ID  ", 1, Feeds::All, true},  {"MASS", 1, Feeds::Mass, false},
        {"U   ", 1, Feeds::Gas, false}, {"NE  ", 1, Feeds::Skip, false},
        {"ENDT", 1, Feeds::Gas, false}, {"TSTP", 1, Feeds::All, false},
        {"POT ", 1, Feeds::All, false}, {"acce", 3, Feeds::All, false},
        {" RHO", 1, Feeds::Gas, false}, {"pos ", 3, Feeds::All, false},
    };
    const auto expected = modelTables(npart, mass, blocks);
    ASSERT_EQ(expected.at(0).names,
              (std::vector<std::string>{"pos_X", "pos_Y", "pos_Z", "Vel_X", "Vel_Y", "Vel_Z",
                                        "ID", "MASS", "U", "ENDT", "TSTP", "POT", "acce_X",
                                        "acce_Y", "acce_Z", "RHO", "pos_X", "pos_Y", "pos_Z"}));
    // The halo lacks U, ENDT and RHO, which leaves 16 of the 19 gas columns.
    ASSERT_EQ(expected.at(1).names.size(), 16u);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big" : "little");
        ScratchDir dir;
        writeFile(dir.file("snap"), build(modelSnapshot(2, big, npart, mass, blocks)).bytes);
        GadgetOptions options;
        // One letter is enough to select the byte order.
        options.endian = big ? "b" : "l";
        const ImportRun run = runImport(dir.file("snap"), dir.file("out.bin"), options);
        ASSERT_EQ(run.header, 0) << run.err;
        ASSERT_EQ(run.data, 0) << run.err;
        // The count takes in the skipped NE block and both blocks tagged pos.
        EXPECT_EQ(run.blocks, 12);
        expectTable(dir.file("outGAS.bin"), expected.at(0));
        expectTable(dir.file("outHALO.bin"), expected.at(1));
    }
}

// The block log of the format 2 walk: for each block its length + 8 and
// its length, then the pair that the walk's last, failing step shows.
TEST(GadgetSource, Format2BlockLog)
{
    const Counts npart = {1, 1, 0, 0, 0, 0};
    ScratchDir dir;
    SnapshotSpec spec = modelSnapshot(2, false, npart, {}, kFormat1Blocks);
    writeFile(dir.file("snap"), build(spec).bytes);
    const ImportRun run = runImport(dir.file("snap"), dir.file("out.bin"));
    ASSERT_EQ(run.data, 0) << run.err;
    EXPECT_EQ(run.blocks, 7);
    // With two particles POS holds 2 * 12 = 24 bytes, which gives the pair 32 and 24. ID and MASS
    // hold 8 bytes each and the three gas blocks 4 each. The final pair, 4 and 4, belongs to no
    // block.
    const std::string expected =
        "m_sizeBlock:32\nm_sizeBlock_END:24\nm_sizeBlock:32\nm_sizeBlock_END:24\n"
        "m_sizeBlock:16\nm_sizeBlock_END:8\nm_sizeBlock:16\nm_sizeBlock_END:8\n"
        "m_sizeBlock:12\nm_sizeBlock_END:4\nm_sizeBlock:12\nm_sizeBlock_END:4\n"
        "m_sizeBlock:12\nm_sizeBlock_END:4\nm_sizeBlock:4\nm_sizeBlock_END:4\n";
    // Compares the raw text, as messageLines would drop exactly the lines under test.
    EXPECT_EQ(run.err, expected);
}

// Without a MASS block every type has its mass in the header: format 1
// keeps the MASS column in its place, format 2 adds it after the blocks.
TEST(GadgetSource, AllMassesInTheHeader)
{
    const Counts npart = {2, 3, 0, 0, 0, 0};
    const Masses mass = {0.25, 4.0, 0, 0, 0, 0};
    std::vector<ModelBlock> blocks = kFormat1Blocks;
    // Takes out MASS. The later blocks move up by one and get new block numbers, in the snapshot
    // and in the expected tables alike, since both come from this list.
    blocks.erase(blocks.begin() + 3);
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        ScratchDir dir;
        writeFile(dir.file("snap"), build(modelSnapshot(format, false, npart, mass, blocks)).bytes);
        const ImportRun run = runImport(dir.file("snap"), dir.file("run.bin"));
        ASSERT_EQ(run.data, 0) << run.err;
        // modelTables makes a MASS column only for a MASS block, so the expected tables still lack
        // it and the loop below puts it in.
        auto tables = modelTables(npart, mass, blocks);
        for (auto& entry : tables) {
            ExpectedTable& table = entry.second;
            const std::vector<uint32_t> masses(static_cast<std::size_t>(npart[entry.first]),
                                               bitsOf(static_cast<float>(mass[entry.first])));
            // Seven columns come before MASS in format 1: three of POS, three of VEL and ID. For
            // the halo that is the end of the table, so both formats agree there; the gas tables
            // differ.
            const std::size_t at = format == 1 ? 7 : table.names.size();
            table.names.insert(table.names.begin() + static_cast<long>(at), "MASS");
            table.columns.insert(table.columns.begin() + static_cast<long>(at), masses);
            expectTable(dir.file(std::string("run") + kTypeNames[entry.first] + ".bin"), table);
        }
    }
}

// The snapshot here is a header and nothing else. That is accepted because all counts are 0; with
// particles, a file that ends after its header is refused.
TEST(GadgetSource, NoParticlesWritesNothing)
{
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        ScratchDir dir;
        SnapshotSpec spec;
        spec.format = format;
        writeFile(dir.file("snap"), build(spec).bytes);
        const ImportRun run = runImport(dir.file("snap"), dir.file("run.bin"));
        EXPECT_EQ(run.header, 0) << run.err;
        EXPECT_EQ(run.data, 0) << run.err;
        EXPECT_EQ(sortedEntries(dir), std::vector<std::string>{"snap"});
    }
}

// Every prefix of a snapshot: only a cut exactly between two blocks that
// may end a file gives tables (with the blocks before the cut); every other
// cut fails with one line and leaves no output.
TEST(GadgetSource, EveryTruncationIsRefusedOrClean)
{
    const Counts npart = {2, 1, 0, 0, 0, 0};
    const Masses mass = {0, 3.0, 0, 0, 0, 0};
    for (int format : {1, 2}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE("format " + std::to_string(format) + (big ? " big" : " little"));
            const BuiltSnapshot full = build(modelSnapshot(format, big, npart, mass, kFormat1Blocks));
            // Format 1 may end after MASS, U or RHO (files of initial
            // conditions lack the later gas blocks); format 2 after any
            // complete block.
            std::map<std::size_t, std::size_t> cleanEnds; // length -> blocks kept
            // The key is the length of a file with the first k blocks. Format 1 starts at k = 4,
            // the end of MASS. The complete file is not among the ends, as the loop below stops
            // one byte short of it.
            for (std::size_t k = format == 1 ? 4 : 1; k < kFormat1Blocks.size(); ++k)
                cleanEnds[full.blockEnds[k]] = k;
            ScratchDir dir, out;
            GadgetOptions options;
            options.endian = big ? "big" : "little";
            for (std::size_t length = 0; length < full.bytes.size(); ++length) {
                SCOPED_TRACE(length);
                writeFile(dir.file("snap"), full.bytes.substr(0, length));
                const ImportRun run = runImport(dir.file("snap"), out.file("run.bin"), options);
                const auto clean = cleanEnds.find(length);
                if (clean == cleanEnds.end()) {
                    // The header pass already finds the cut, before an output file exists.
                    EXPECT_EQ(run.header, 1);
                    const auto lines = messageLines(run.err);
                    ASSERT_EQ(lines.size(), 1u) << run.err;
                    EXPECT_EQ(lines[0].rfind("The size File is not than expected: ", 0), 0u)
                        << lines[0];
                    EXPECT_EQ(sortedEntries(out), std::vector<std::string>());
                } else {
                    ASSERT_EQ(run.data, 0) << run.err;
                    // Keeps the first k blocks of the model. The gas has no table mass, so its
                    // table holds the columns of these blocks and no others.
                    const std::vector<ModelBlock> kept(kFormat1Blocks.begin(),
                                                       kFormat1Blocks.begin() +
                                                           static_cast<long>(clean->second));
                    expectTable(out.file("runGAS.bin"), modelTables(npart, mass, kept).at(0));
                    // The output directory serves all lengths, and the next cut may expect it to
                    // be empty.
                    for (const std::string& name : sortedEntries(out))
                        std::remove(out.file(name).c_str());
                }
            }
        }
    }
}

// Damaged snapshots: one line on stderr naming what is wrong, result 1, and
// no table left behind.
TEST(GadgetSource, DamagedSnapshotsAreRefused)
{
    const Counts npart = {2, 1, 0, 0, 0, 0};
    const Masses mass = {0, 3.0, 0, 0, 0, 0};
    const std::string format1 = build(modelSnapshot(1, false, npart, mass, kFormat1Blocks)).bytes;
    const BuiltSnapshot built2 = build(modelSnapshot(2, false, npart, mass, kFormat1Blocks));
    const std::string& format2 = built2.bytes;
    // Where the tag record of block k (0 = POS) starts.
    auto tagAt = [&](std::size_t k) { return built2.blockEnds[k]; };
    const std::string bigFormat2 = build(modelSnapshot(2, true, npart, mass, kFormat1Blocks)).bytes;
    // Overwrites bytes in a copy without changing the length, so all other offsets stay valid and
    // each case has just the damage it names.
    auto patched = [](std::string bytes, std::size_t at, const std::string& with) {
        return bytes.replace(at, with.size(), with);
    };
    // Masses of every type, though the halo has its mass in the header.
    std::vector<ModelBlock> fullMass = kFormat1Blocks;
    // Gives the block 12 bytes where the header calls for 8, as only the two gas particles have no
    // table mass.
    fullMass[3].feeds = Feeds::All;
    // Identifiers of 8 bytes.
    SnapshotSpec longIds = modelSnapshot(1, false, npart, mass, kFormat1Blocks);
    // On a little-endian reading these six words are the 64-bit numbers 7, 8 and 9, so the block
    // has twice the expected 12 bytes.
    longIds.blocks[2].second = intsOf({7, 0, 8, 0, 9, 0}, false);
    // Counts that add up to 2^32: their sum wraps to 0 in 32 bits.
    SnapshotSpec wrapping;
    // A sum of 0 would match the empty position block below, and the file would pass for one
    // without particles. In 64 bits the block should hold 2^32 * 12 = 51539607552 bytes, the
    // number in the expected message.
    wrapping.npart = {1 << 30, 1 << 30, 1 << 30, 1 << 30, 0, 0};
    wrapping.blocks = {{"", ""}};

    struct Case {
        const char* name;
        std::string bytes;
        std::string endian;
        std::string message;
    };
    // The byte numbers in the messages follow from three particles. In format 1 POS starts at 264,
    // VEL at 308, ID at 352 and MASS at 372. In format 2 the tag records of POS and VEL start at
    // 280 and 340, that of HSML at 532, and the file ends at 564.
    const Case cases[] = {
        {"header marker", patched(format1, 0, word32(255, false)), "little",
         "leading length marker of the header at byte 0 is 255, expected 256"},
        {"header end marker", patched(format1, 260, word32(257, false)), "little",
         "closing length marker of the header at byte 260 is 257"},
        {"position block length", patched(format1, 264, word32(40, false)), "little",
         "the position block holds 40 bytes by its length marker at byte 264, expected 36"},
        {"closing marker differs", patched(format1, 264 + 4 + 36, word32(35, false)), "little",
         "closing length marker of block POS at byte 304 is 35, expected 36"},
        {"negative count", patched(format1, 8, word32(0xFFFFFFFFu, false)), "little",
         "gives type HALO the negative particle count -1"},
        {"wrapping counts", build(wrapping).bytes, "little",
         "the position block holds 0 bytes by its length marker at byte 264, expected "
         "51539607552"},
        {"mass of every type", build(modelSnapshot(1, false, npart, mass, fullMass)).bytes,
         "little", "block MASS holds 12 bytes by its length marker at byte 372, expected 8"},
        {"8-byte identifiers", build(longIds).bytes, "little",
         "block ID holds 24 bytes by its length marker at byte 352, expected 12"},
        {"big-endian read as little", bigFormat2, "little",
         "(the snapshot is big-endian: add --bigendian)"},
        {"capital BIG is not big", bigFormat2, "BIG",
         "(the snapshot is big-endian: add --bigendian)"},
        {"little-endian read as big", format2, "big",
         "(the snapshot is little-endian: leave out --bigendian)"},
        {"tag record marker", patched(format2, tagAt(1), word32(9, false)), "little",
         "leading marker of the tag record of block 2 at byte 340 is 9, expected 8"},
        {"next-block length that would walk backwards",
         patched(format2, tagAt(0) + 8, word32(static_cast<uint32_t>(-16), false)), "little",
         "block length + 8 in the tag record of block 1 at byte 288 is -16, expected 44"},
        {"negative data length", patched(format2, tagAt(1) + 16, word32(0xFFFFFFF0u, false)),
         "little", "block VEL holds -16 bytes by its length marker at byte 356"},
        {"unknown block running past the end",
         patched(patched(format2, tagAt(6) + 4, "XYZW"), tagAt(6) + 16, word32(100, false)),
         "little", "ends at byte 564, inside block XYZW that starts at byte 548"},
        {"format 1 counts that spell HEAD", patched(format1, 4, "HeAd"), "little",
         "leading marker of the HEAD tag record at byte 0 is 256, expected 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir, out;
        writeFile(dir.file("snap"), c.bytes);
        GadgetOptions options;
        options.endian = c.endian;
        const ImportRun run = runImport(dir.file("snap"), out.file("run.bin"), options);
        EXPECT_NE(run.header == 0 ? run.data : run.header, 0);
        // Takes the result of the pass that failed: the header pass if it refused the file,
        // otherwise the data pass. A header failure leaves data at -99, so that value must not be
        // looked at then.
        EXPECT_EQ(run.header == 0 ? run.data : run.header, 1);
        const auto lines = messageLines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // Looks for a part of the line only, since the text around it differs between cases.
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(sortedEntries(out), std::vector<std::string>());
    }
}

// A snapshot that shrinks between the two passes fails in the middle of the
// copy, inside a block split on reader threads or inside one copied in the
// kernel: one line, and the tables written so far are removed.
TEST(GadgetSource, FailureDuringTheCopyRemovesEveryTable)
{
    const Counts npart = {20, 9, 0, 0, 0, 0};
    const BuiltSnapshot full = build(modelSnapshot(1, false, npart, {}, kFormat1Blocks));
    // Inside the halo velocities (blocks of 2 particles), inside RHO.
    const std::size_t cuts[] = {full.blockEnds[1] + 4 + 12 * 20 + 12 * 5 + 2,
                                full.blockEnds[5] + 2};
    for (std::size_t cut : cuts) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + " threads " + std::to_string(threads));
            ScratchDir dir, out;
            writeFile(dir.file("snap"), full.bytes);
            GadgetSource source;
            source.setPointsFileName(dir.file("snap"), out.file("run.bin"));
            source.setChunkRows(2);
            RunSettings settings;
            settings.threads = threads;
            source.setRunSettings(settings);
            // Capture starts before the first pass, so the single line counted below is all that
            // both passes wrote.
            testing::internal::CaptureStderr();
            ASSERT_EQ(source.readHeader(), 0);
            // The header pass must see the whole file, or it would refuse it and the copy would
            // never start. Cutting the file between the passes is what moves the failure into
            // readData.
            ASSERT_EQ(truncate(dir.file("snap").c_str(), static_cast<off_t>(cut)), 0);
            EXPECT_EQ(source.readData(), 1);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.rfind("The size File is not than expected: ", 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_EQ(sortedEntries(out), std::vector<std::string>());
        }
    }
}

// The output names are taken by older tables before the import starts. After a failure in the copy
// these must still have their old contents, so a reader that opened them for writing directly
// would fail here.
TEST(GadgetSource, AFailedImportKeepsTheTablesItWouldHaveReplaced)
{
    const Counts npart = {2, 1, 0, 0, 0, 0};
    const BuiltSnapshot full = build(modelSnapshot(1, false, npart, {}, kFormat1Blocks));
    ScratchDir dir, out;
    writeFile(dir.file("snap"), full.bytes);
    const std::string oldHeader = "float\n1\n1\nlittle\nold\n";
    for (const char* name : {"runGAS.bin", "runHALO.bin"}) {
        writeFile(out.file(name), "\x01\x02\x03\x04");
        writeFile(out.file(std::string(name) + ".head"), oldHeader);
    }
    GadgetSource source;
    source.setPointsFileName(dir.file("snap"), out.file("run.bin"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(source.readHeader(), 0);
    // Cuts 2 bytes into RHO, after several blocks that can be copied in full, so the failure comes
    // when new table data already exists.
    ASSERT_EQ(truncate(dir.file("snap").c_str(), static_cast<off_t>(full.blockEnds[5] + 2)), 0);
    EXPECT_EQ(source.readData(), 1);
    testing::internal::GetCapturedStderr();
    // The same four names as before: no working file may stay behind either.
    EXPECT_EQ(sortedEntries(out), (std::vector<std::string>{"runGAS.bin", "runGAS.bin.head",
                                                            "runHALO.bin", "runHALO.bin.head"}));
    for (const char* name : {"runGAS.bin", "runHALO.bin"}) {
        EXPECT_EQ(readFile(out.file(name)), "\x01\x02\x03\x04");
        EXPECT_EQ(readFile(out.file(std::string(name) + ".head")), oldHeader);
    }
}

// Covers both ends of an import. A missing input fails in the header pass; an output directory
// that does not exist is noticed only in the data pass, once the snapshot has been accepted.
TEST(GadgetSource, UnopenableInputAndOutput)
{
    ScratchDir dir;
    {
        const ImportRun run = runImport(dir.file("missing"), dir.file("run.bin"));
        EXPECT_EQ(run.header, 1);
        EXPECT_EQ(run.err.rfind("Error while opening block: ", 0), 0u) << run.err;
    }
    writeFile(dir.file("snap"), build(modelSnapshot(1, false, {1, 0, 0, 0, 0, 0}, {},
                                                    kFormat1Blocks)).bytes);
    const ImportRun run = runImport(dir.file("snap"), dir.file("no/such/dir/run.bin"));
    EXPECT_EQ(run.data, 1);
    // The message names the file of the particle type, runGAS.bin, and not the run.bin that was
    // asked for.
    EXPECT_EQ(run.err.rfind("Cannot create " + dir.file("no/such/dir/runGAS.bin"), 0), 0u)
        << run.err;
    EXPECT_EQ(sortedEntries(dir), std::vector<std::string>{"snap"});
}

// Under --volume a table whose row count matches the grid gets the grid in
// its header; another type's table stays a table, with the notice.
TEST(GadgetSource, VolumeHeaders)
{
    ScratchDir dir;
    writeFile(dir.file("snap"), build(modelSnapshot(1, false, {4, 3, 0, 0, 0, 0}, {},
                                                    kFormat1Blocks)).bytes);
    GadgetOptions options;
    options.kind = "volume";
    // The grid has 2 * 2 * 1 = 4 cells, which matches the 4 gas particles but not the 3 halo
    // particles.
    options.comp = {{2, 2, 1}};
    const ImportRun run = runImport(dir.file("snap"), dir.file("v.bin"), options);
    ASSERT_EQ(run.data, 0) << run.err;
    // Keeps the value type, the column count and the row line; the byte order and the column names
    // are left out.
    auto countLines = [](const std::string& head) { return head.substr(0, head.find("little")); };
    // After the row count 4 the third line carries the grid 2 2 1, while the halo header has its
    // row count alone. The gas has 11 columns and the halo 8, as it lacks the three gas blocks.
    EXPECT_EQ(countLines(readFile(dir.file("vGAS.bin.head"))), "float\n11\n4 2 2 1 1 1 1\n");
    EXPECT_EQ(countLines(readFile(dir.file("vHALO.bin.head"))), "float\n8\n3\n");
    EXPECT_NE(run.out.find("Your binary file is table"), std::string::npos);
}

// Through the program: the output name loses as many characters from its
// last "." as that dot's index plus 4; a damaged snapshot exits 1.
TEST(GadgetSource, ProgramRuns)
{
    ScratchDir dir;
    // There is no gas, so U, RHO and HSML are written with empty payloads: two markers of 0 each.
    // Only the halo may produce a table.
    const Counts npart = {0, 2, 0, 0, 0, 0};
    writeFile(dir.file("snap.gdt"),
              build(modelSnapshot(2, true, npart, {}, kFormat1Blocks)).bytes);
    const auto run = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH,
        {"--fformat", "gadget", "--bigendian", "--out", "x.bin.0123456789abc", "snap.gdt"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    expectTable(dir.file("x.binabcHALO.bin"), modelTables(npart, {}, kFormat1Blocks).at(1));
    EXPECT_EQ(sortedEntries(dir), (std::vector<std::string>{"snap.gdt", "x.binabcHALO.bin",
                                                            "x.binabcHALO.bin.head"}));

    const std::string bytes = readFile(dir.file("snap.gdt"));
    // Dropping 3 bytes leaves one byte of the closing marker of HSML. No particle value is lost,
    // yet the import must fail.
    writeFile(dir.file("cut.gdt"), bytes.substr(0, bytes.size() - 3));
    const auto failed = quarno_test::runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "gadget", "--bigendian", "--out", "cut", "cut.gdt"},
        dir.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("The size File is not than expected: "), std::string::npos)
        << failed.err;
    // Checks the two names directly, as the directory still holds the table of the successful run.
    EXPECT_FALSE(quarno_test::fileExists(dir.file("cutHALO.bin")));
    EXPECT_FALSE(quarno_test::fileExists(dir.file("cutHALO.bin.head")));
}
