/*
 * Tests the import of a text descriptor that names binary point files into column tables of
 * float32, each with a ".head" text file beside it. A typical test writes a descriptor and data
 * files into its own ScratchDir, runs a reader through readHeader and then the data step, and
 * checks the Outcome: the two return codes and the captured output. Points supplies both the input
 * bytes and the table expected from them, so the expectation does not pass through the importer.
 * Comparing the directory listing afterwards shows that a failed run leaves nothing behind and a
 * good run leaves no stray files.
 */
#include "RawPointsSource.h"

#include "DescriptorFiles.h"
#include "ImporterTestSupport.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::LoopbackHttpServer;
using quarno_test::Outcome;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::floatBytes;
using quarno_test::readFile;
using quarno_test::runReader;
using quarno_test::writeFile;

namespace {

// Sets the options in one go before readHeader is called. The default "nouser" is a marker: with
// it options.userPwd is not assigned and keeps the value ImportOptions gives it, so a test that
// needs credentials must pass some other string.
void configure(RawPointsSource& reader, const std::string& descriptor, const std::string& output,
               const std::string& userPwd = "nouser")
{
    ImportOptions options;
    options.input = descriptor;
    options.output = output;
    if (userPwd != "nouser")
        options.userPwd = userPwd;
    reader.setImportOptions(options);
}

// Runs one whole import with a reader of its own, so repeated calls in a loop share nothing but
// the files on disk. The default chunkRows of 0 is also handed to setChunkRows; the chunk test
// uses such a run as its reference.
Outcome importDescriptor(const std::string& descriptor, const std::string& output,
                         uint64_t chunkRows = 0)
{
    RawPointsSource reader;
    configure(reader, descriptor, output);
    reader.setChunkRows(chunkRows);
    return runReader(reader);
}

// Builds the fixed word sequence up to the byte order, then appends pairs unchanged. Each pair is
// a number and a data file name, such as "0 p0.dat 1 p1.dat". The point count is a string so that
// tests can pass words like "one" or "-1", and empty pairs give a descriptor that ends after the
// byte order.
std::string descriptor(const std::string& type, const std::string& points,
                       const std::string& order, const std::string& pairs)
{
    return "rawPointsDesc set " + type + " xyz " + points + " 0 0 0 " + order + "\n" + pairs;
}

// N points with K scalar fields: distinct values, all exact in float32.
struct Points {
    std::size_t n = 0;
    // Each inner vector holds n values. The first three are the coordinates, so scalar field k
    // sits at index 3 + k.
    std::vector<std::vector<double>> columns; // X, Y, Z, scalar0, ...

    Points(std::size_t points, std::size_t scalars) : n(points), columns(3 + scalars)
    {
        // Column c at point p holds 100c + p + 0.25, less 500 for Y: point 2 has X = 2.25, Y =
        // -397.75 and Z = 202.25. The ranges of the columns stay apart for up to 100 points, so a
        // swapped column or row changes the table, and the negative Y values exercise the sign
        // bit.
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (std::size_t p = 0; p < n; ++p)
                columns[c].push_back(static_cast<double>(c) * 100.0 + static_cast<double>(p) +
                                     0.25 - (c == 1 ? 500.0 : 0.0));
    }

    // The point data file: x, y, z records, then one block per scalar
    // field, each value in width bytes and the given byte order.
    std::string fileBytes(std::size_t width, bool bigEndian) const
    {
        // The coordinates change from columns to records here, while scalars stay in columns. Two
        // points with one scalar give x0 y0 z0 x1 y1 z1 s0 s1.
        std::vector<double> order;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t c = 0; c < 3; ++c)
                order.push_back(columns[c][p]);
        for (std::size_t c = 3; c < columns.size(); ++c)
            order.insert(order.end(), columns[c].begin(), columns[c].end());
        return quarno_test::rawBytes(order, width, bigEndian);
    }

    // The QBT table: column after column of float32.
    std::string tableBytes() const
    {
        // The result does not depend on the width or byte order given to fileBytes: the values are
        // exact in float32, so float and double inputs must lead to the same table byte for byte.
        std::vector<float> values;
        for (const std::vector<double>& column : columns)
            for (const double value : column)
                values.push_back(static_cast<float>(value));
        return floatBytes(values);
    }
};

// The expected ".head" text: value type, column count, row count, byte order, then one column name
// per line. Two scalars make the column count 5. The byte order is "little" even when the data
// file was big-endian, because it describes the table.
std::string tableHeader(std::size_t points, std::size_t scalars)
{
    std::string text = "float\n" + std::to_string(3 + scalars) + "\n" + std::to_string(points) +
                       "\nlittle\nX\nY\nZ\n";
    for (std::size_t k = 0; k < scalars; ++k)
        text += "scalar" + std::to_string(k) + "\n";
    return text;
}

} // namespace

TEST(RawPointsSource, ReadsTheDescriptorTokens)
{
    ScratchDir dir;
    // The descriptor lies in a subdirectory so that the expected names show they were joined to
    // the descriptor's directory and not to that of the output.
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
    const std::string path = dir.file("run/points.desc");
    // Line structure does not matter; characters after the magic do not.
    writeFile(path, "rawPointsDescV2 set\tdouble xyz\n1000 0 0 0\nlittle 0.0 p0.dat\n0.5 p1.dat");
    RawPointsSource reader;
    configure(reader, path, dir.file("out.bin"));
    // Neither p0.dat nor p1.dat exists here, so success also shows that readHeader does not need
    // the data files.
    ASSERT_EQ(reader.readHeader(), 0);
    EXPECT_EQ(reader.getNRows(), 1000u);
    EXPECT_EQ(reader.getRawDataType(), "double");
    EXPECT_EQ(reader.getRawValueSize(), 8);
    EXPECT_EQ(reader.getRawEndianity(), "little");
    EXPECT_EQ(reader.getDataFiles(),
              (std::vector<std::string>{dir.file("run/p0.dat"), dir.file("run/p1.dat")}));
    // The scalar count follows from the size of each data file, so there are no column names to
    // report after the header alone.
    EXPECT_TRUE(reader.getFieldNames().empty());

    struct Case {
        const char* word;
        int32_t size;
    };
    // Just three spellings, "Double", "double" and "d", select 8 bytes. The other words in the
    // table, even "DOUBLE" and "dd", are read as 4-byte floats instead of being refused.
    const Case types[] = {{"Double", 8}, {"double", 8}, {"d", 8},     {"DOUBLE", 4},
                          {"D", 4},      {"Float", 4},  {"float", 4}, {"dd", 4}};
    for (const Case& c : types) {
        SCOPED_TRACE(c.word);
        writeFile(path, descriptor(c.word, "3", "BIG", "0 p0.dat\n"));
        RawPointsSource typed;
        configure(typed, path, dir.file("out.bin"));
        ASSERT_EQ(typed.readHeader(), 0);
        EXPECT_EQ(typed.getRawValueSize(), c.size);
        EXPECT_EQ(typed.getRawDataType(), c.size == 8 ? "double" : "float");
        // The byte order comes back as written, not normalized to lower case.
        EXPECT_EQ(typed.getRawEndianity(), "BIG");
    }
}

TEST(RawPointsSource, DataFileNames)
{
    struct Case {
        const char* name;
        std::string pairs;
        std::vector<std::string> expected; // "run/" stands for the descriptor's directory
    };
    const Case cases[] = {
        {"adjacent repeat in other case", "0 p0.dat 1 P0.DAT", {"run/p0.dat"}},
        {"repeat further on is kept", "0 p0.dat 1 p1.dat 2 p0.dat",
         {"run/p0.dat", "run/p1.dat", "run/p0.dat"}},
        {"remote names as written",
         "0 http://h/a.dat 0 ftp://h/b.dat 0 sftp://h/c.dat 0 https://h/d.dat 0 HTTP://h/e.dat",
         {"http://h/a.dat", "ftp://h/b.dat", "sftp://h/c.dat", "run/https://h/d.dat",
          "run/HTTP://h/e.dat"}},
        {"absolute name is joined too", "0 /data/p0.dat", {"run//data/p0.dat"}},
        {"blanks and line ends after the last pair", "0 p0.dat \n\n  \t\n", {"run/p0.dat"}},
        {"pairs end at a number that cannot be read", "0 p0.dat x p1.dat 2 p2.dat",
         {"run/p0.dat"}},
        {"a number alone adds nothing", "0 p0.dat 1", {"run/p0.dat"}},
    };
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
    const std::string path = dir.file("run/points.desc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, descriptor("float", "1", "little", c.pairs));
        RawPointsSource reader;
        configure(reader, path, dir.file("out.bin"));
        ASSERT_EQ(reader.readHeader(), 0);
        std::vector<std::string> expected;
        for (const std::string& name : c.expected)
            expected.push_back(name.rfind("run/", 0) == 0 ? dir.file(name) : name);
        EXPECT_EQ(reader.getDataFiles(), expected);
    }

    // A descriptor path without a directory part joins nothing.
    std::istringstream pairs("0 /data/p0.dat 1 p1.dat");
    // The pairs are read from a string stream, so the bare path "points.desc" can be tested
    // without such a file in the working directory.
    DescriptorTokens tokens(pairs);
    std::vector<std::string> files;
    readDataFilePairs(tokens, "points.desc", files);
    EXPECT_EQ(files, (std::vector<std::string>{"/data/p0.dat", "p1.dat"}));
}

TEST(RawPointsSource, TablesAreNamedFromTheOutputStem)
{
    struct Case {
        const char* output;
        const char* stem;
    };
    // The stem ends before the last dot of the file name. A dot in a directory name does not
    // count, so "run.d/out" stays whole, and a leading dot does count, so "./.bin" leaves just
    // "./".
    const Case cases[] = {
        {"./out.bin", "./out"},      {"/a/t.bin.x", "/a/t.bin"}, {"run.d/out", "run.d/out"},
        {"./.bin", "./"},            {"out", "out"},             {"a.b/c.d.bin", "a.b/c.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(outputStem(c.output), c.stem);
    }

    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("run.d").c_str(), 0755), 0);
    const Points points(2, 0);
    writeFile(dir.file("p0.dat"), points.fileBytes(4, false));
    writeFile(dir.file("points.desc"), descriptor("f", "2", "l", "0 p0.dat"));
    ASSERT_EQ(importDescriptor(dir.file("points.desc"), dir.file("run.d/out")).data, 0);
    // A table's name is the stem, the data file's own name and ".bin", with no separator between
    // them: "run.d/out" and "p0.dat" give "run.d/outp0.dat.bin".
    EXPECT_TRUE(readFile(dir.file("run.d/outp0.dat.bin")) == points.tableBytes());

    // A descriptor that cannot be opened is the one failure of readHeader.
    const Outcome missing = importDescriptor(dir.file("missing.desc"), dir.file("out.bin"));
    EXPECT_EQ(missing.header, 1);
    EXPECT_EQ(missing.err, "Cannot open raw points descriptor " + dir.file("missing.desc") +
                               ": No such file or directory\n");
}

TEST(RawPointsSource, FilesThatAreNoDescriptorsAreRefusedWithoutATable)
{
    const std::string notDescriptor = "it does not begin with rawPointsDesc";
    const std::string noDataFile = "it names no data file";
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // A bad point count gets no message of its own. With "one" or "-1" no data file is taken from
    // the descriptor, so the reason given is the same as for a descriptor that ends after the byte
    // order.
    const Case cases[] = {
        {"blank before the magic", " " + descriptor("float", "1", "little", "0 p0.dat"),
         notDescriptor},
        {"magic in other case", "RawPointsDesc set float xyz 1 0 0 0 little 0 p0.dat",
         notDescriptor},
        {"shorter than the magic", "rawPointsDes", notDescriptor},
        {"empty", "", notDescriptor},
        {"ends after the byte order", descriptor("float", "1", "little", ""), noDataFile},
        {"point count not a number", descriptor("float", "one", "little", "0 p0.dat"),
         noDataFile},
        {"negative point count", descriptor("float", "-1", "little", "0 p0.dat"), noDataFile},
    };
    ScratchDir dir;
    // Twelve bytes are exactly one float point, so the data file would satisfy the cases that give
    // a count of 1 and the refusal must come from the descriptor.
    writeFile(dir.file("p0.dat"), std::string(12, '\0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("points.desc"), c.text);
        const Outcome outcome = importDescriptor(dir.file("points.desc"), dir.file("out.bin"));
        EXPECT_EQ(outcome.header, 1);
        EXPECT_EQ(outcome.err, "Invalid raw points descriptor " + dir.file("points.desc") + ": " +
                                   c.reason + "\n");
        // The listing holds just the two inputs, so neither a table nor a header file was created
        // before the refusal.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p0.dat", "points.desc"}));
    }
}

TEST(RawPointsSource, OverLongWordsAndNulBytesAreRefused)
{
    const std::string name255(255, 'n');
    const std::string tooLong = "a word is longer than 255 characters";
    struct Case {
        const char* name;
        std::string text;
        std::string reason;  // empty when the descriptor is accepted
    };
    // The limit lies between 255 and 256 characters and covers words whose content is ignored,
    // such as the one after the magic. The byte order word is exempt: 300 characters pass. The
    // name with a NUL needs the explicit length of 15 (9 characters, the NUL, 5 more), since a
    // std::string made from the bare literal would end at the NUL.
    const Case cases[] = {
        {"name of 255", descriptor("float", "1", "little", "0 " + name255), ""},
        {"name of 256", descriptor("float", "1", "little", "0 " + name255 + "n"), tooLong},
        {"ignored word of 256", "rawPointsDesc " + name255 + "x float xyz 1 0 0 0 l 0 p", tooLong},
        {"byte order of any length", descriptor("float", "1", std::string(300, 'b'), "0 p"), ""},
        // Cut at the NUL, the name would make the header land on the data file.
        {"name with a NUL byte",
         descriptor("float", "1", "little", std::string("0 out.bin\0.head", 15)),
         "a word holds a NUL byte"},
    };
    ScratchDir dir;
    const std::string path = dir.file("points.desc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.text);
        RawPointsSource reader;
        configure(reader, path, dir.file("out.bin"));
        // This test calls readHeader directly instead of using runReader, so it captures stderr
        // itself. GoogleTest allows one such capture at a time, so each pass must end it with
        // GetCapturedStderr before the next begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.readHeader(), c.reason.empty() ? 0 : 1);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.reason.empty()) {
            EXPECT_EQ(err, "");
            EXPECT_EQ(reader.getDataFiles().size(), 1u);
        } else {
            EXPECT_EQ(err, "Invalid raw points descriptor " + path + ": " + c.reason + "\n");
            // A refused descriptor must not leave a partly filled list, even when the fault is in
            // the last word.
            EXPECT_TRUE(reader.getDataFiles().empty());
        }
    }
}

TEST(RawPointsSource, OneTablePerDataFile)
{
    struct Case {
        const char* name;
        const char* type;
        std::size_t width;
        const char* order;
        bool bigEndian;
    };
    // The words "big" and "b" mean big-endian; "l" and even "Big" are read as little-endian. The
    // last column is the order in which the test writes the bytes, so a word taken the wrong way
    // gives a table that does not match.
    const Case cases[] = {
        {"little floats", "float", 4, "little", false},
        {"big floats", "f", 4, "big", true},
        {"big doubles", "double", 8, "b", true},
        {"doubles, order word l", "d", 8, "l", false},
        {"Big is not big", "Double", 8, "Big", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
        // p0: coordinates only; p1: two scalar fields and a partial third.
        const Points p0(5, 0), p1(5, 2);
        // The same point count serves both files, yet their scalar counts differ. With 4-byte
        // floats p1.dat holds 100 bytes of points and 19 more, one short of a third block of 20,
        // and these 19 must be dropped without a message.
        writeFile(dir.file("run/p0.dat"), p0.fileBytes(c.width, c.bigEndian));
        writeFile(dir.file("run/p1.dat"),
                  p1.fileBytes(c.width, c.bigEndian) + std::string(5 * c.width - 1, '\x7f'));
        writeFile(dir.file("run/points.desc"),
                  descriptor(c.type, "5", c.order, "0.0 p0.dat\n0.5 p1.dat\n"));

        const Outcome outcome = importDescriptor(dir.file("run/points.desc"), dir.file("out.bin"));
        ASSERT_EQ(outcome.header, 0);
        ASSERT_EQ(outcome.data, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        // The tables land beside out.bin, not in "run" with the data files. Binary contents are
        // compared inside EXPECT_TRUE, which keeps raw bytes out of the failure text.
        EXPECT_TRUE(readFile(dir.file("outp0.dat.bin")) == p0.tableBytes());
        EXPECT_EQ(readFile(dir.file("outp0.dat.bin.head")), tableHeader(5, 0));
        EXPECT_TRUE(readFile(dir.file("outp1.dat.bin")) == p1.tableBytes());
        EXPECT_EQ(readFile(dir.file("outp1.dat.bin.head")), tableHeader(5, 2));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"outp0.dat.bin", "outp0.dat.bin.head",
                                                           "outp1.dat.bin", "outp1.dat.bin.head",
                                                           "run"}));
    }
}

TEST(RawPointsSource, DoublesRoundToNearestFloat)
{
    ScratchDir dir;
    // One point: x = 0.1, y = 1 + 2^-24 (a tie, to even), z = 1 + 3 * 2^-24.
    const unsigned char bytes[] = {0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a,
                                   0x3f, 0xf0, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
                                   0x3f, 0xf0, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00};
    // The length must be given because the data contains zero bytes.
    writeFile(dir.file("p.dat"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    writeFile(dir.file("points.desc"), descriptor("d", "1", "big", "0 p.dat"));
    ASSERT_EQ(importDescriptor(dir.file("points.desc"), dir.file("t.bin")).data, 0);
    // Both ties lie halfway between two floats. y goes down to 1 and z goes up to 1 + 2^-22, so
    // code that truncates fails on z and code that rounds ties upward fails on y.
    EXPECT_TRUE(readFile(dir.file("tp.dat.bin")) ==
                floatBytes({0.1f, 1.0f, 1.00000023841857910156f}));
}

TEST(RawPointsSource, NoPointsGiveEmptyCoordinateTables)
{
    ScratchDir dir;
    writeFile(dir.file("p0.dat"), "");
    // Forty bytes that belong to no point: with a count of 0 a scalar block would have size 0, so
    // the file size cannot give a scalar count. The expected header has the three coordinate
    // columns and no rows.
    writeFile(dir.file("p1.dat"), std::string(40, '\x01'));
    writeFile(dir.file("points.desc"), descriptor("float", "0", "little", "0 p0.dat 1 p1.dat"));
    const Outcome outcome = importDescriptor(dir.file("points.desc"), dir.file("out.bin"));
    ASSERT_EQ(outcome.data, 0);
    for (const char* table : {"outp0.dat.bin", "outp1.dat.bin"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(fileExists(dir.file(table)));
        EXPECT_EQ(readFile(dir.file(table)), "");
        EXPECT_EQ(readFile(dir.file(table) + ".head"), tableHeader(0, 0));
    }
}

TEST(RawPointsSource, ScalarFieldsFromTheFileSize)
{
    // N = 4 floats: one block is 16 bytes.
    struct Case {
        std::size_t bytes;
        int32_t scalars;
    };
    // The result is the number of whole blocks less the three for coordinates: 83 bytes hold 5
    // blocks of 16, giving 2, and 47 bytes hold 2, giving -1. A negative result thus means that
    // the coordinates themselves are incomplete.
    const Case cases[] = {{48, 0}, {63, 0}, {64, 1}, {83, 2}, {47, -1}, {16, -2}, {0, -3}};
    ScratchDir dir;
    writeFile(dir.file("points.desc"), descriptor("float", "4", "little", "0 p.dat"));
    RawPointsSource reader;
    configure(reader, dir.file("points.desc"), dir.file("out.bin"));
    // readHeader must come first, as it supplies the point count and value width behind the block
    // size. One reader then serves all cases while p.dat changes, so the size has to be taken
    // afresh at each call.
    ASSERT_EQ(reader.readHeader(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(dir.file("p.dat"), std::string(c.bytes, '\0'));
        EXPECT_EQ(reader.getNumberOfScalars(dir.file("p.dat")), c.scalars);
    }
    // A missing file gives 0, the same as a file with coordinates only, so a caller cannot use
    // this result to tell whether the file exists.
    EXPECT_EQ(reader.getNumberOfScalars(dir.file("missing.dat")), 0);

    writeFile(dir.file("points.desc"), descriptor("float", "0", "little", "0 p.dat"));
    RawPointsSource empty;
    configure(empty, dir.file("points.desc"), dir.file("out.bin"));
    ASSERT_EQ(empty.readHeader(), 0);
    // p.dat is still empty from the last case above, where it gave -3. With no points it gives 0.
    EXPECT_EQ(empty.getNumberOfScalars(dir.file("p.dat")), 0);
}

TEST(RawPointsSource, ChunkBoundariesDoNotShowInTheTable)
{
    for (const std::size_t width : {4u, 8u}) {
        SCOPED_TRACE(width);
        ScratchDir dir;
        // Seven rows divide evenly by neither 2 nor 3, so those chunk sizes end with a short chunk
        // of one row: 2 + 2 + 2 + 1 and 3 + 3 + 1.
        const Points points(7, 2);
        writeFile(dir.file("p.dat"), points.fileBytes(width, true));
        writeFile(dir.file("points.desc"),
                  descriptor(width == 8 ? "d" : "f", "7", "big", "0 p.dat"));
        ASSERT_EQ(importDescriptor(dir.file("points.desc"), dir.file("ref.bin")).data, 0);
        const std::string reference = readFile(dir.file("refp.dat.bin"));
        // The reference is itself checked against the expected bytes first; otherwise runs that
        // are all wrong in the same way would pass.
        ASSERT_TRUE(reference == points.tableBytes());
        // Each run writes to the same output name, so from the second chunk size on it also has to
        // replace the table of the run before.
        for (const uint64_t chunk : {1, 2, 3}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            ASSERT_EQ(importDescriptor(dir.file("points.desc"), dir.file("out.bin"), chunk).data,
                      0);
            EXPECT_TRUE(readFile(dir.file("outp.dat.bin")) == reference);
        }
    }
}

TEST(RawPointsSource, ShortDataFileLeavesNoTable)
{
    // The second file is cut inside its coordinates: the run fails and the
    // first table, already written, goes too.
    ScratchDir dir;
    const Points points(3, 1);
    const std::string bytes = points.fileBytes(8, false);
    writeFile(dir.file("p0.dat"), bytes);
    writeFile(dir.file("points.desc"), descriptor("d", "3", "little", "0 p0.dat 1 p1.dat"));
    // Three points of three doubles take 72 bytes, so each length from 0 to 70 ends inside the
    // coordinates. The chunk size passed below, length % 3 + 1, cycles through 1, 2 and 3 and
    // moves the cut to different places within a chunk.
    for (std::size_t length = 0; length < 72; length += 7) {
        SCOPED_TRACE("prefix " + std::to_string(length));
        writeFile(dir.file("p1.dat"), bytes.substr(0, length));
        const Outcome outcome =
            importDescriptor(dir.file("points.desc"), dir.file("out.bin"), length % 3 + 1);
        EXPECT_EQ(outcome.data, 1);
        // The position reported is the actual end of the file, not the start of the value or chunk
        // being read.
        EXPECT_EQ(outcome.err, "Unexpected end of " + dir.file("p1.dat") + " at byte " +
                                   std::to_string(length) + " (72 bytes expected)\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p0.dat", "p1.dat", "points.desc"}));
    }
}

TEST(RawPointsSource, UnusableDataFilesLeaveNoTable)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("b").c_str(), 0755), 0);
    // A directory under a data file's name passes the opening step and fails on reading, which
    // gives "Cannot read" where the missing file gives "Cannot open".
    ASSERT_EQ(mkdir(dir.file("d.dat").c_str(), 0755), 0);
    const std::string bytes = Points(2, 0).fileBytes(4, false);
    for (const char* name : {"p0.dat", "p1.dat", "a/p.dat", "b/p.dat", "p", "p.bin"})
        writeFile(dir.file(name), bytes);
    // Taken before the first descriptor is written, so points.desc has to be added to the expected
    // listing in the loop.
    const std::vector<std::string> inputs = dir.entries();
    const std::string p0 = dir.file("p0.dat"), p1 = dir.file("p1.dat");

    struct Case {
        const char* name;
        std::string pairs;
        std::string output;
        std::string err;
    };
    // Table names use only the last part of a data file's path, so "a/p.dat" and "b/p.dat" both
    // lead to "outp.dat.bin". The repeat that readHeader keeps when it is not adjacent is refused
    // here for the same reason. With the output ".bin" the stem adds nothing to the name, so the
    // table for "p" would be "p.bin", which is the second input.
    const Case cases[] = {
        {"same name in two directories", "0 a/p.dat 1 b/p.dat", dir.file("out.bin"),
         "Data files " + dir.file("a/p.dat") + " and " + dir.file("b/p.dat") +
             " would both be imported to " + dir.file("outp.dat.bin") + "\n"},
        {"same name further on", "0 p0.dat 1 p1.dat 2 p0.dat", dir.file("out.bin"),
         "Data files " + p0 + " and " + p0 + " would both be imported to " +
             dir.file("outp0.dat.bin") + "\n"},
        {"an output that is an input", "0 p 1 p.bin", dir.file(".bin"),
         "The output " + dir.file("p.bin") + " would replace the input " + dir.file("p.bin") +
             "\n"},
        {"missing file after a good one", "0 p0.dat 1 missing.dat", dir.file("out.bin"),
         "Cannot open " + dir.file("missing.dat") + ": No such file or directory\n"},
        {"unreadable file after a good one", "0 p0.dat 1 d.dat", dir.file("out.bin"),
         "Cannot read " + dir.file("d.dat") + ": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("points.desc"), descriptor("f", "2", "little", c.pairs));
        const Outcome outcome = importDescriptor(dir.file("points.desc"), c.output);
        // The descriptor is well formed in each case, so the header step succeeds and the failure
        // belongs to the data step.
        EXPECT_EQ(outcome.header, 0);
        EXPECT_EQ(outcome.data, 1);
        EXPECT_EQ(outcome.err, c.err);
        std::vector<std::string> expected = inputs;
        expected.push_back("points.desc");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected);
    }
}

TEST(RawPointsSource, RemoteDataFilesAreFetchedAndRemoved)
{
    ScratchDir dir;
    LoopbackHttpServer source; // where the descriptor came from
    LoopbackHttpServer other;  // another port: another origin
    // Different scalar counts give the three tables different sizes, so data that ended up under
    // the wrong name would be noticed.
    const Points p0(4, 0), p1(4, 1), p2(4, 2);
    writeFile(dir.file("p0.dat"), p0.fileBytes(4, false));
    source.serve("/data/p1.dat", LoopbackHttpServer::ok(p1.fileBytes(4, false)));
    other.serve("/p2.dat", LoopbackHttpServer::ok(p2.fileBytes(4, false)));
    writeFile(dir.file("points.desc"), descriptor("float", "4", "little",
                                                  "0 p0.dat 1 " + source.url("/data/p1.dat") +
                                                      " 2 " + other.url("/p2.dat")));

    RawPointsSource reader;
    configure(reader, dir.file("points.desc"), dir.file("out.bin"), "alice:s3cret");
    // The reader opens a local descriptor, so it must be told the URL the descriptor came from
    // before it runs. That origin decides which server may receive the credentials.
    reader.setSourceUrl(source.url("/points.desc"));
    const Outcome outcome = runReader(reader);
    ASSERT_EQ(outcome.data, 0) << outcome.err;
    EXPECT_TRUE(readFile(dir.file("outp0.dat.bin")) == p0.tableBytes());
    EXPECT_TRUE(readFile(dir.file("outp1.dat.bin")) == p1.tableBytes());
    EXPECT_TRUE(readFile(dir.file("outp2.dat.bin")) == p2.tableBytes());
    EXPECT_EQ(readFile(dir.file("outp2.dat.bin.head")), tableHeader(4, 2));
    // The local data file stays; the downloaded copies are gone.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"downloaded_Quarno_filelist", "outp0.dat.bin",
                                        "outp0.dat.bin.head", "outp1.dat.bin",
                                        "outp1.dat.bin.head", "outp2.dat.bin",
                                        "outp2.dat.bin.head", "p0.dat", "points.desc"}));
    // The credentials go to the descriptor's host and port only.
    ASSERT_EQ(source.requests().size(), 1u);
    // The counts are asserted, not just expected, because the lines below index the first request
    // of each server.
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(LoopbackHttpServer::hasAuthorization(source.requests()[0]));
    EXPECT_FALSE(LoopbackHttpServer::hasAuthorization(other.requests()[0]))
        << other.requests()[0];
    // The password must not appear in what the import prints to standard output either.
    EXPECT_EQ(outcome.out.find("s3cret"), std::string::npos);
}

TEST(RawPointsSource, FailedDownloadLeavesNoTable)
{
    ScratchDir dir;
    LoopbackHttpServer server;
    const std::string bytes = Points(2, 0).fileBytes(4, false);
    writeFile(dir.file("p0.dat"), bytes);
    const std::vector<std::string> inputs = {"p0.dat", "points.desc"};

    struct Case {
        const char* name;
        std::string url;
        std::string err; // a line of it
    };
    // The good local file comes first in each descriptor, so the failure strikes at the second
    // file. The URLs ending in "/" and "/.." are refused because their last part gives no usable
    // file name for the copy.
    const Case cases[] = {
        {"not found", server.url("/missing.dat"), "Error: [22] - "},
        {"no file name", server.url("/dir/"), "The URL " + server.url("/dir/") +
                                                  " names no file to download\n"},
        {"dot dot", server.url("/dir/.."), "The URL " + server.url("/dir/..") +
                                               " names no file to download\n"},
        {"sftp", "sftp://127.0.0.1/p.dat", "Invalid sft::// request."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("points.desc"),
                  descriptor("float", "2", "little", "0 p0.dat 1 " + c.url));
        const Outcome outcome = importDescriptor(dir.file("points.desc"), dir.file("out.bin"));
        // A failed download returns -1, unlike the 1 for a local data file that is missing, short
        // or unreadable.
        EXPECT_EQ(outcome.data, -1);
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "Remote download failed\n");
        // The listing is back to the inputs: the first file's table is gone, and so is the
        // "downloaded_Quarno_filelist" that a successful run with downloads leaves behind.
        EXPECT_EQ(dir.entries(), inputs);
    }
}

// A copy never replaces a file: a user's file or a table the run wrote
// before keeps its bytes, and the copy goes under a fresh name.
TEST(RawPointsSource, ADownloadWhoseNameIsTakenGetsAFreshName)
{
    ScratchDir dir;
    LoopbackHttpServer server;
    const Points p0(2, 0), p1(2, 1);
    writeFile(dir.file("p0.dat"), p0.fileBytes(4, false));
    writeFile(dir.file("taken.dat"), "user's own file");
    server.serve("/taken.dat", LoopbackHttpServer::ok(p1.fileBytes(4, false)));
    server.serve("/outp0.dat.bin", LoopbackHttpServer::ok(p1.fileBytes(4, false)));
    struct Case {
        const char* name;
        std::string path; // on the server
        std::string table; // of the downloaded file
    };
    // The table is named after the URL, not after the fresh name of the copy. For "/outp0.dat.bin"
    // that gives "out" + "outp0.dat.bin" + ".bin". This name is taken because p0.dat is listed
    // first and its table has that very name.
    const Case cases[] = {
        {"by a file", "/taken.dat", "outtaken.dat.bin"},
        {"by an earlier table", "/outp0.dat.bin", "outoutp0.dat.bin.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("points.desc"),
                  descriptor("float", "2", "little", "0 p0.dat 1 " + server.url(c.path)));
        const Outcome outcome = importDescriptor(dir.file("points.desc"), dir.file("out.bin"));
        ASSERT_EQ(outcome.data, 0) << outcome.err;
        EXPECT_TRUE(readFile(dir.file("outp0.dat.bin")) == p0.tableBytes());
        EXPECT_TRUE(readFile(dir.file(c.table)) == p1.tableBytes());
        EXPECT_EQ(readFile(dir.file("taken.dat")), "user's own file");
        std::vector<std::string> expected = {"downloaded_Quarno_filelist", c.table,
                                             c.table + ".head", "outp0.dat.bin",
                                             "outp0.dat.bin.head", "p0.dat", "points.desc",
                                             "taken.dat"};
        // The position of c.table among the names differs between the cases, so the list is sorted
        // before it is compared.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected) << "the copy is gone";
        // Without this the first case's tables would show up in the second case's listing, and an
        // old "outp0.dat.bin" could stand in for the one the second run has to write. The
        // "downloaded_Quarno_filelist" may stay, as both cases expect it.
        for (const std::string& name : {c.table, std::string("outp0.dat.bin")}) {
            std::remove(dir.file(name).c_str());
            std::remove(dir.file(name + ".head").c_str());
        }
    }
}
