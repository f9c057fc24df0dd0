/*
 * Checks a reader that turns the per-CPU particle files of a RAMSES output into one column-wise
 * float32 table with a text header beside it. CpuFile builds the bytes of one input file in
 * memory, writeOutput stores a set of them in a scratch directory, and importStem runs a new
 * reader on their common stem. The tests then compare the table, the header and the messages with
 * expected values. Several tests share twoCpus, and the damage cases patch that fixture by byte
 * offset, so a change to its layout moves those offsets.
 */
#include "RamsesSource.h"

#include "ImporterTestSupport.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::Outcome;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::runReader;
using quarno_test::writeFile;

namespace {

template <typename T>
std::string bytesOf(T value)
{
    // Copies the object representation, so T must be trivially copyable and the bytes are in host
    // order. The argument's type sets the width: bytesOf(int32_t(7)) gives 4 bytes, bytesOf(1.5)
    // gives 8.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// One Fortran unformatted record: length, payload, length.
std::string record(const std::string& payload)
{
    // Both markers are 4 bytes wide, so a record takes 8 bytes more than its payload; an empty
    // payload still gives two zero markers.
    const int32_t length = static_cast<int32_t>(payload.size());
    return bytesOf(length) + payload + bytesOf(length);
}

// One CPU file of a RAMSES output, written as the simulation writes it.
struct CpuFile {
    int32_t ncpu = 1;
    int32_t ndim = 3;
    // Widths that may differ from file to file. For masses, reals and identities the value 8
    // selects the 8-byte form and any other value the 4-byte form.
    int seedBytes = 16;
    int massBytes = 8;
    int realBytes = 4;
    int idBytes = 4;
    std::vector<std::vector<double>> positions; // ndim columns of npart values

    // Only the first column is counted, so the caller has to give all columns the same length.
    int32_t npart() const { return positions.empty() ? 0 : int32_t(positions[0].size()); }

    std::string reals(const std::vector<double>& values) const
    {
        std::string bytes;
        for (const double v : values)
            bytes += realBytes == 8 ? bytesOf(v) : bytesOf(static_cast<float>(v));
        return bytes;
    }

    // Joins the records in file order. With a 16-byte seed and 8-byte masses the three header
    // records end at byte 36, the seed record at 60, the next integer at 72, the two mass records
    // at 104 and the second integer at 116, where the positions start.
    std::string bytes() const
    {
        const int32_t n = npart();
        std::string file = record(bytesOf(ncpu)) + record(bytesOf(ndim)) + record(bytesOf(n));
        file += record(std::string(seedBytes, '\x5a'));
        file += record(bytesOf(int32_t(0)));
        for (int mass = 0; mass < 2; ++mass)
            file += record(massBytes == 8 ? bytesOf(1.5) : bytesOf(1.5f));
        file += record(bytesOf(int32_t(0)));
        for (const auto& column : positions)
            file += record(reals(column));
        // Velocities, masses, identities and levels: never part of the table.
        for (int32_t d = 0; d < ndim; ++d)
            file += record(reals(std::vector<double>(n, -1000.0 - d)));
        // Masses of 1e-10 and velocities from -1000 down occur in none of the expected tables, so
        // a column taken from the wrong record shows as a mismatch.
        file += record(reals(std::vector<double>(n, 1e-10)));
        std::string ids, levels;
        for (int32_t i = 0; i < n; ++i) {
            ids += idBytes == 8 ? bytesOf(int64_t(i + 1)) : bytesOf(int32_t(i + 1));
            levels += bytesOf(int32_t(7));
        }
        return file + record(ids) + record(levels);
    }
};

// Derives ndim from the number of columns, so {{}, {}, {}} is a three-dimensional file without
// particles.
CpuFile cpuFile(int32_t ncpu, int realBytes, std::vector<std::vector<double>> positions)
{
    CpuFile file;
    file.ncpu = ncpu;
    file.realBytes = realBytes;
    file.ndim = static_cast<int32_t>(positions.size());
    file.positions = std::move(positions);
    return file;
}

// CPU numbers start at 1, so files[0] becomes out00001. The ncpu stored in the files is not
// derived from files.size(); the caller has to make them agree.
void writeOutput(const ScratchDir& dir, const std::vector<CpuFile>& files,
                 const std::string& stem = "part_00001")
{
    for (std::size_t i = 0; i < files.size(); ++i)
        writeFile(dir.file(RamsesSource::cpuFileName(stem, int(i + 1))), files[i].bytes());
}

// Each call uses a fresh reader, so nothing carries over between imports. A chunkRows of 0 gives
// the result that the explicit chunk lengths are compared with.
Outcome importStem(const std::string& stem, const std::string& output, float missing = -9.0f,
                   uint64_t chunkRows = 0)
{
    RamsesSource reader;
    ImportOptions options;
    options.input = stem;
    options.output = output;
    options.missingValue = missing;
    reader.setImportOptions(options);
    reader.setChunkRows(chunkRows);
    return runReader(reader);
}

std::string header(std::size_t rows)
{
    return "float\n3\n" + std::to_string(rows) + "\nlittle\nX\nY\nZ\n";
}

std::vector<float> floats(const std::vector<double>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

// Two CPUs: the first with single-precision reals, a 16-byte seed and
// 8-byte masses, the second with double-precision reals, an 8-byte seed and
// 4-byte masses.
std::vector<CpuFile> twoCpus()
{
    // Both files state ncpu 2 and hold 3 and 2 particles, so the table has 5 rows. 0.1 and 0.2
    // have no exact float32 form, which makes the narrowing visible.
    std::vector<CpuFile> files = {
        cpuFile(2, 4, {{0.25, 0.5, 0.75}, {1, 2, 3}, {-1, -2, -3}}),
        cpuFile(2, 8, {{0.1, 0.2}, {10, 20}, {-10, -20}}),
    };
    files[1].seedBytes = 8;
    files[1].massBytes = 4;
    return files;
}

TEST(RamsesSourceTest, CpuFilesOfBothPrecisionsBecomeOneTableInCpuOrder)
{
    ScratchDir dir;
    writeOutput(dir, twoCpus());
    const Outcome outcome = importStem(dir.file("part_00001"), dir.file("parts.bin"));
    EXPECT_EQ(0, outcome.header);
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ("", outcome.err);
    // The rows are 3 + 2. The data holds all of X, then all of Y, then all of Z, and each column
    // has CPU 1's values before CPU 2's.
    EXPECT_EQ(header(5), readFile(dir.file("parts.bin.head")));
    // Doubles are narrowed to the nearest float32.
    EXPECT_EQ(floats({0.25, 0.5, 0.75, 0.1, 0.2, 1, 2, 3, 10, 20, -1, -2, -3, -10, -20}),
              bytesToFloats(readFile(dir.file("parts.bin"))));
}

TEST(RamsesSourceTest, ChunksOfEveryLengthWriteTheSameTable)
{
    ScratchDir dir;
    writeOutput(dir, twoCpus());
    ASSERT_EQ(0, importStem(dir.file("part_00001"), dir.file("whole.bin")).data);
    const std::string whole = readFile(dir.file("whole.bin"));
    // The files hold 3 and 2 particles: 1 splits both, 2 splits the first into 2 + 1, 3 takes it
    // whole and 4 is longer than either.
    for (uint64_t chunk = 1; chunk <= 4; ++chunk) {
        SCOPED_TRACE("chunk of " + std::to_string(chunk) + " rows");
        const std::string output = dir.file("chunked" + std::to_string(chunk) + ".bin");
        EXPECT_EQ(0, importStem(dir.file("part_00001"), output, -9.0f, chunk).data);
        EXPECT_EQ(whole, readFile(output));
    }
}

TEST(RamsesSourceTest, DimensionsBelowThreeLeaveMissingValuesInTheLaterColumns)
{
    ScratchDir dir;
    writeOutput(dir, {cpuFile(1, 4, {{1, 2}, {3, 4}})}, "two");
    writeOutput(dir, {cpuFile(1, 8, {{5, 6}})}, "one");
    // The filler -7.5 is exact in float32 and absent from the inputs. One dimension leaves both Y
    // and Z to fill, four cells for two particles.
    ASSERT_EQ(0, importStem(dir.file("two"), dir.file("two.bin"), -7.5f).data);
    ASSERT_EQ(0, importStem(dir.file("one"), dir.file("one.bin"), -7.5f).data);
    EXPECT_EQ(floats({1, 2, 3, 4, -7.5, -7.5}), bytesToFloats(readFile(dir.file("two.bin"))));
    EXPECT_EQ(floats({5, 6, -7.5, -7.5, -7.5, -7.5}),
              bytesToFloats(readFile(dir.file("one.bin"))));
    EXPECT_EQ(header(2), readFile(dir.file("one.bin.head")));
}

TEST(RamsesSourceTest, LaterCpuWithoutParticlesAndEightByteIdentitiesAreRead)
{
    ScratchDir dir;
    // The empty file comes second on purpose: a zero count is accepted there, while CPU 1 itself
    // must have particles. The rows add up to 1 + 0 + 2 = 3.
    std::vector<CpuFile> files = {
        cpuFile(3, 4, {{1}, {2}, {3}}),
        cpuFile(3, 4, {{}, {}, {}}),
        cpuFile(3, 8, {{4, 5}, {6, 7}, {8, 9}}),
    };
    files[2].idBytes = 8;
    writeOutput(dir, files);
    ASSERT_EQ(0, importStem(dir.file("part_00001"), dir.file("parts.bin")).data);
    EXPECT_EQ(floats({1, 4, 5, 2, 6, 7, 3, 8, 9}), bytesToFloats(readFile(dir.file("parts.bin"))));
    EXPECT_EQ(header(3), readFile(dir.file("parts.bin.head")));
}

TEST(RamsesSourceTest, CpuFileNamesArePaddedToFiveDigits)
{
    // Five digits is a minimum width. Larger numbers keep all their digits, since a shortened one
    // would name another CPU's file.
    EXPECT_EQ("out/part_00001.out00001", RamsesSource::cpuFileName("out/part_00001", 1));
    EXPECT_EQ("p.out00012", RamsesSource::cpuFileName("p", 12));
    EXPECT_EQ("p.out99999", RamsesSource::cpuFileName("p", 99999));
    EXPECT_EQ("p.out100000", RamsesSource::cpuFileName("p", 100000));
    EXPECT_EQ("p.out1234567", RamsesSource::cpuFileName("p", 1234567));
}

// Replaces four bytes of a file at offset.
std::string patched(std::string bytes, std::size_t offset, int32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
}

TEST(RamsesSourceTest, InvalidOutputsAreRefusedWithOneLineAndLeaveNoTable)
{
    const std::vector<CpuFile> good = twoCpus();
    const std::string first = good[0].bytes(), second = good[1].bytes();
    CpuFile empty = cpuFile(2, 4, {{}, {}, {}});
    CpuFile noCpu = good[0];
    noCpu.ncpu = 0;
    CpuFile noDimension = good[0];
    // Changed after construction, so the record says 0 while three position columns are still
    // written.
    noDimension.ndim = 0;
    CpuFile fourDimensions = good[0];
    // The fourth column below keeps the file consistent, so only the dimension limit can refuse
    // it.
    fourDimensions.ndim = 4;
    fourDimensions.positions.push_back({9, 9, 9});
    CpuFile negative = good[1];
    // The ncpu and ndim records take 12 bytes each, so the count's record starts at 24 and its
    // payload at 28.
    const std::string negativeCount = patched(negative.bytes(), 28, -3);
    // Offsets in the first file (16-byte seed, 8-byte masses): the ncpu
    // record's leading marker at 0, the first position record at 116, its
    // trailing marker at 116 + 4 + 12.
    struct Case {
        const char* name;
        std::string cpu1, cpu2; // "" : the file does not exist
        int result;
        std::string message;
    };
    // The result is -1 for a missing file or a zero count in CPU 1's header, and 1 for the other
    // faults. Marker messages give the offset of the wrong marker. Three particles need a position
    // record of 12 or 24 bytes, so 20 is refused at 116; the record after the three 20-byte
    // position records starts at 116 + 60 = 176.
    const Case cases[] = {
        {"no CPU 1 file", "", second, -1, "Invalid filename: STEM.out00001"},
        {"ncpu 0", noCpu.bytes(), second, -1, "Invalid cpu number: 0"},
        {"CPU 1 without particles", empty.bytes(), second, -1,
         "Invalid total particles number: 0"},
        {"no CPU 2 file", first, "", -1, "Invalid filename: STEM.out00002"},
        {"ndim 0", noDimension.bytes(), second, -1,
         "Invalid number of dimensions: 0 in STEM.out00001"},
        {"ndim 4", fourDimensions.bytes(), second, 1,
         "Invalid number of dimensions: 4 in STEM.out00001"},
        {"negative count in CPU 2", first, negativeCount, 1,
         "Invalid particles number: -3 in STEM.out00002"},
        {"wrong ncpu marker", patched(first, 0, 5), second, 1,
         "Wrong record marker 5 at byte 0 of STEM.out00001"},
        {"wrong seed marker", patched(first, 36, 12), second, 1,
         "Wrong record marker 12 at byte 36 of STEM.out00001"},
        {"trailing header marker differs", patched(first, 8, 7), second, 1,
         "Wrong record marker 7 at byte 8 of STEM.out00001"},
        {"position record of neither width", patched(first, 116, 20), second, 1,
         "Wrong record marker 20 at byte 116 of STEM.out00001"},
        {"trailing position marker differs", patched(first, 132, 16), second, 1,
         "Wrong record marker 16 at byte 132 of STEM.out00001"},
        {"negative marker after the positions", patched(first, 116 + 3 * 20, -1), second, 1,
         "Wrong record marker -1 at byte 176 of STEM.out00001"},
        {"CPU 2 cut in its levels", first, second.substr(0, second.size() - 5), 1,
         "Unexpected end of STEM.out00002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string stem = dir.file("part_00001");
        if (!c.cpu1.empty())
            writeFile(RamsesSource::cpuFileName(stem, 1), c.cpu1);
        if (!c.cpu2.empty())
            writeFile(RamsesSource::cpuFileName(stem, 2), c.cpu2);
        // Taken before the import, so the last check shows both that no output was left and that
        // the inputs are still there.
        const std::vector<std::string> inputs = dir.entries();
        const Outcome outcome = importStem(stem, dir.file("parts.bin"));
        EXPECT_EQ(0, outcome.header);
        EXPECT_EQ(c.result, outcome.data);
        std::string message = c.message;
        // The scratch path is known only at run time, so it replaces the placeholder here.
        if (message.find("STEM") != std::string::npos)
            message.replace(message.find("STEM"), 4, stem);
        EXPECT_EQ(0u, outcome.err.find(message)) << outcome.err;
        EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
        EXPECT_EQ(inputs, dir.entries());
    }
}

TEST(RamsesSourceTest, EveryTruncatedCpuFileIsRefusedAndLeavesNoTable)
{
    const std::vector<CpuFile> files = twoCpus();
    const std::string second = files[1].bytes();
    ScratchDir dir;
    const std::string stem = dir.file("part_00001");
    writeFile(RamsesSource::cpuFileName(stem, 1), files[0].bytes());
    // Covers each prefix from the empty file to one byte short. A cut between two records, such as
    // at 12, has to fail too, and so does one in the velocities or later, past the data the table
    // needs.
    for (std::size_t length = 0; length < second.size(); ++length) {
        SCOPED_TRACE("CPU 2 file of " + std::to_string(length) + " bytes");
        writeFile(RamsesSource::cpuFileName(stem, 2), second.substr(0, length));
        const Outcome outcome = importStem(stem, dir.file("parts.bin"));
        EXPECT_EQ(1, outcome.data);
        EXPECT_EQ(0u, outcome.err.find("Unexpected end of " + stem + ".out00002"))
            << outcome.err;
        EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n'));
        EXPECT_FALSE(fileExists(dir.file("parts.bin")));
        EXPECT_FALSE(fileExists(dir.file("parts.bin.head")));
    }
}

TEST(RamsesSourceTest, OutputThatWouldReplaceACpuFileIsRefused)
{
    ScratchDir dir;
    writeOutput(dir, twoCpus(), "p.bin");
    const std::string cpu2 = dir.file("p.bin.out00002");
    const std::string before = readFile(cpu2);
    // The stem plus the CPU suffix is exactly the output name, so writing the table would destroy
    // the second input.
    const Outcome outcome = importStem(dir.file("p.bin"), cpu2);
    EXPECT_EQ(1, outcome.data);
    EXPECT_EQ("The output " + cpu2 + " would replace the input " + cpu2 + "\n", outcome.err);
    EXPECT_EQ(before, readFile(cpu2));
    EXPECT_FALSE(fileExists(cpu2 + ".head"));
}

TEST(RamsesSourceTest, ProgramImportsAnOutputByItsStem)
{
    ScratchDir dir;
    writeOutput(dir, twoCpus());
    const auto run = runProgram(QUARNO_IMPORTER_PATH,
                                {"--fformat", "ramses", "--missingvalue", "-3", "--out",
                                 "table.bin", "part_00001"},
                                dir.path());
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(header(5), readFile(dir.file("table.bin.head")));
    EXPECT_EQ(floats({0.25, 0.5, 0.75, 0.1, 0.2, 1, 2, 3, 10, 20, -1, -2, -3, -10, -20}),
              bytesToFloats(readFile(dir.file("table.bin"))));

    // The reader's -1 for a missing first CPU file becomes exit status 1 of the program.
    const auto missing = runProgram(
        QUARNO_IMPORTER_PATH, {"--fformat", "ramses", "--out", "none.bin", "nothing"}, dir.path());
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.err.find("Invalid filename: nothing.out00001"))
        << missing.err;
    EXPECT_FALSE(fileExists(dir.file("none.bin")));
}

} // namespace
