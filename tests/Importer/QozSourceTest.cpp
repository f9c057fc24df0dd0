/*
 * Runs QozSource over small data files, descriptors and downloads in scratch directories, then
 * compares its result codes, messages and leftover files with expected ones. Points supplies both
 * sides of a conversion: bytes() gives the input in file order, and table() gives the floats the
 * import must produce. descriptor() writes the text that points at such data files, and
 * importQoz() takes a reader through options, readHeader and readData while capturing its output.
 * Local HTTP servers stand in for remote hosts and record the requests they receive. The last test
 * runs the importer program itself instead of the reader class.
 */
#include "QozSource.h"

#include "LoopbackHttpServer.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::LoopbackHttpServer;
using quarno_test::ScratchDir;
using quarno_test::bytesToFloats;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;

namespace {

const char* const kColumns = "X\nY\nZ\nVx\nVy\nVz\n";

// The expected text of a table's .head file: value type, column count, row count, byte order, then
// one column name a line. Type and order are fixed because the table is float and little-endian
// whatever the input's storage was.
std::string header(uint64_t rows)
{
    return "float\n6\n" + std::to_string(rows) + "\nlittle\n" + kColumns;
}

// N points: positions and velocities with distinct values, exact in float32.
struct Points {
    std::vector<double> positions, velocities; // x, y, z triples point after point

    // A different base gives each data file its own values, so tables written under each other's
    // names are noticed. With base 1000, point 1 has z = 1000 + 10 + 2 + 0.25 = 1012.25 and vz =
    // -1012 - 0.5 = -1012.5.
    explicit Points(std::size_t n, double base = 0)
    {
        for (std::size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) {
                positions.push_back(base + 10.0 * i + k + 0.25);
                velocities.push_back(-(base + 10.0 * i + k) - 0.5);
            }
        }
    }
    // Counts points from the positions alone, so velocities must hold just as many triples.
    std::size_t size() const { return positions.size() / 3; }

    // The qoz data file: positions, then velocities, each value width bytes.
    std::string bytes(int width, bool bigEndian) const
    {
        // A file takes 6 * width bytes a point: two points of 4-byte values make 48 bytes, of
        // which the first 24 are positions.
        return quarno_test::rawBytes(positions, static_cast<std::size_t>(width), bigEndian) +
               quarno_test::rawBytes(velocities, static_cast<std::size_t>(width), bigEndian);
    }

    // The table: column X, Y, Z, Vx, Vy, Vz, one after the other.
    std::vector<float> table() const
    {
        std::vector<float> columns;
        // Turns point-by-point triples into columns by stepping over the points inside the loop
        // over k. Two points with base 0 give X = 0.25, 10.25, then Y = 1.25, 11.25, and so on;
        // the velocities follow in the same way as columns four to six.
        for (const auto* values : {&positions, &velocities})
            for (int k = 0; k < 3; ++k)
                for (std::size_t i = 0; i < size(); ++i)
                    columns.push_back(static_cast<float>((*values)[3 * i + k]));
        return columns;
    }
};

// Pairs is a run of "number name" items, one for each data file. descriptor("f", 2, "l", "0
// s1.bin") gives the lines "qozDesc run f xyzv", "2 0.5 1 -2", "l" and "0 s1.bin". The type, point
// count, byte order and pairs vary between tests; the other words are filler that the checks never
// look at.
std::string descriptor(const std::string& type, uint64_t points, const std::string& order,
                       const std::string& pairs)
{
    return "qozDesc run " + type + " xyzv\n" + std::to_string(points) + " 0.5 1 -2\n" + order +
           "\n" + pairs;
}

// What a test may change about an import. The defaults describe a little-endian float file with no
// point count, so a test of a bare data file has to set points itself, while a descriptor brings
// its own.
struct Settings {
    std::string dataType = "float";
    std::string endianity = "little";
    uint64_t points = 0;
    // Stands for no credentials: importQoz then leaves the option's own default in place.
    std::string userPwd = "nouser";
    std::string sourceUrl;
    uint64_t chunkRows = 0;
};

// The -99 start values differ from the codes the tests expect of a method that ran, so an expected
// data of -99 proves that readData was skipped.
struct Outcome {
    int header = -99;
    int data = -99; // not run when readHeader refused
    std::string out;
    std::string err;
    std::vector<std::string> dataFiles;
};

// The loader's order: readData only after readHeader returned 0.
Outcome importQoz(const std::string& input, const std::string& output,
                  const Settings& settings = Settings())
{
    QozSource reader;
    ImportOptions options;
    options.input = input;
    options.output = output;
    options.endianity = settings.endianity;
    options.dataType = settings.dataType;
    options.nRows = settings.points;
    if (settings.userPwd != "nouser")
        options.userPwd = settings.userPwd;
    // The options, source URL and chunk length are set before readHeader, so both reading steps
    // work under the same settings.
    reader.setImportOptions(options);
    reader.setSourceUrl(settings.sourceUrl);
    reader.setChunkRows(settings.chunkRows);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.header = reader.readHeader();
    // Taken between the two steps and also after a refusal, so tests see the list as readHeader
    // left it, before readData fetches or converts anything.
    outcome.dataFiles = reader.dataFileList();
    if (outcome.header == 0)
        outcome.data = reader.readData();
    // Both captures end before returning, so that the output of the caller's failed expectations
    // is not swallowed.
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// Counts line ends, not pieces of text: a message without its final newline counts as 0, so
// expecting 1 also demands that the newline is there.
int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Without a descriptor, the value type, byte order and point count have to come from the options.
TEST(QozSourceTest, BareDataFilesOfBothTypesAndByteOrdersAreConverted)
{
    const Points points(3);
    // 0.1 as a double becomes the float32 nearest to it.
    Points tenth(1);
    // The other coordinates are quarters and halves that float32 holds exactly, so this is the
    // value that shows how a double is narrowed.
    tenth.positions[0] = 0.1;
    struct Case {
        const char* dataType;
        const char* endianity;
        int width;
        bool big;
    };
    // Each row states the storage twice: the two words go to the reader, while width and big shape
    // the file's bytes. They must agree, or the test feeds the reader a file that contradicts its
    // options.
    const Case cases[] = {
        {"float", "little", 4, false},
        {"float", "big", 4, true},
        {"double", "little", 8, false},
        {"double", "big", 8, true},
    };
    for (const Case& c : cases) {
        for (const Points* p : std::vector<const Points*>{&points, &tenth}) {
            SCOPED_TRACE(std::string(c.dataType) + " " + c.endianity + ", " +
                         std::to_string(p->size()) + " points");
            ScratchDir dir;
            writeFile(dir.file("run.qoz"), p->bytes(c.width, c.big));
            Settings settings;
            settings.dataType = c.dataType;
            settings.endianity = c.endianity;
            settings.points = p->size();
            const Outcome outcome = importQoz(dir.file("run.qoz"), dir.file("out.bin"), settings);
            EXPECT_EQ(0, outcome.header);
            EXPECT_EQ(0, outcome.data);
            EXPECT_EQ("", outcome.err);
            EXPECT_EQ(p->table(), bytesToFloats(readFile(dir.file("out.bin"))));
            EXPECT_EQ(header(p->size()), readFile(dir.file("out.bin.head")));
        }
    }
}

// Letter case matters in both words. Float, float and f mean 4-byte values and the other listed
// words, even FLOAT, mean 8-byte ones; b and big mean big-endian, and the others, even B and the
// meaningless xyz, mean little-endian.
TEST(QozSourceTest, DescriptorTypeAndByteOrderWordsChooseTheStorage)
{
    const Points points(2);
    struct Case {
        const char* type;
        int width;
    };
    const Case types[] = {{"Float", 4}, {"float", 4}, {"f", 4},    {"FLOAT", 8},
                          {"double", 8}, {"d", 8},    {"real", 8}};
    struct Order {
        const char* word;
        bool big;
    };
    const Order orders[] = {{"b", true},       {"big", true},    {"B", false}, {"Big", false},
                            {"l", false},      {"little", false}, {"xyz", false}};
    for (const Case& t : types) {
        for (const Order& o : orders) {
            SCOPED_TRACE(std::string(t.type) + " " + o.word);
            ScratchDir dir;
            writeFile(dir.file("s1.bin"), points.bytes(t.width, o.big));
            writeFile(dir.file("run.desc"), descriptor(t.type, 2, o.word, "0 s1.bin\n"));
            // The settings stay at their defaults of float, little and 0 points, so the double and
            // big-endian rows pass only if the descriptor's words override the options.
            const Outcome outcome = importQoz(dir.file("run.desc"), dir.file("out.bin"));
            EXPECT_EQ(0, outcome.data);
            EXPECT_EQ(points.table(), bytesToFloats(readFile(dir.file("out.bin"))));
            EXPECT_EQ(header(2), readFile(dir.file("out.bin.head")));
        }
    }
}

TEST(QozSourceTest, OnlyTheFirstSevenBytesMarkADescriptor)
{
    struct Case {
        const char* content;
        bool descriptor;
    };
    // The first three miss the mark by being one byte short, by a capital letter and by a leading
    // blank. In the fourth the first word runs on past the seven bytes and still counts. The last
    // two also show that a descriptor may stand on a single line.
    const Case cases[] = {
        {"qozDes", false},
        {"QozDesc x f x 1 0 0 0 l", false},
        {" qozDesc x f x 1 0 0 0 l", false},
        {"qozDescriptor x f x 1 0 0 0 l 0 a.bin", true},
        {"qozDesc x f x 1 0 0 0 l 0 a.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        ScratchDir dir;
        writeFile(dir.file("in"), c.content);
        writeFile(dir.file("a.bin"), Points(1).bytes(4, false));
        const Outcome outcome = importQoz(dir.file("in"), dir.file("out.bin"));
        EXPECT_EQ(0, outcome.header);
        EXPECT_EQ(0, outcome.data);
        const std::vector<std::string> expected = {c.descriptor ? dir.file("a.bin")
                                                                : dir.file("in")};
        // A file that is no descriptor is itself the data file, so the list holds the input's own
        // path.
        EXPECT_EQ(expected, outcome.dataFiles);
        // A data file without --npoints is an empty six-column table.
        EXPECT_EQ(header(c.descriptor ? 1 : 0), readFile(dir.file("out.bin.head")));
        // One point of six float columns is 6 * 4 = 24 bytes.
        EXPECT_EQ(c.descriptor ? 24u : 0u, readFile(dir.file("out.bin")).size());
    }
}

// A name without a slash is looked up beside the descriptor, and one with a slash is kept as
// written. A name equal to the one just before it, ignoring case, is dropped and the first
// spelling stays, while a repeat further on is kept.
TEST(QozSourceTest, DescriptorNamesAreJoinedToItsDirectoryOnlyWhenBare)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string pairs;
        std::vector<std::string> files;
    };
    const std::string run = dir.file("run") + "/";
    // A number left without a name at the end is ignored rather than refused, and a descriptor
    // without pairs gives an empty list.
    const Case cases[] = {
        {"bare, relative and remote names",
         "0 s1.bin 1 sub/s2.bin 2 ftp://host/d/s3.bin 3 http://h/s4 4 sftp://h/s5 5 /abs/s6.bin",
         {run + "s1.bin", "sub/s2.bin", "ftp://host/d/s3.bin", "http://h/s4", "sftp://h/s5",
          "/abs/s6.bin"}},
        {"https is a local name", "0 https://h/s1.bin", {"https://h/s1.bin"}},
        {"repeat on the next pair ignoring case", "0 s1.bin 1 S1.BIN", {run + "s1.bin"}},
        {"repeat further on", "0 s1.bin 1 s2.bin 2 s1.bin",
         {run + "s1.bin", run + "s2.bin", run + "s1.bin"}},
        {"blanks and line ends after the last name", "0 s1.bin \n\n  \t\n", {run + "s1.bin"}},
        {"a pair cut short by the end", "0 s1.bin 1", {run + "s1.bin"}},
        {"no pair", "", {}},
    };
    // The descriptor lies one level below the scratch directory, so a name joined to the wrong
    // directory gives a different path.
    ASSERT_EQ(0, mkdir(dir.file("run").c_str(), 0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(run + "desc", descriptor("f", 0, "l", c.pairs));
        QozSource reader;
        reader.setPointsFileName(run + "desc", dir.file("out.bin"));
        // Stopping after readHeader lets the cases name files and hosts that do not exist:
        // building the list neither opens nor fetches them.
        EXPECT_EQ(0, reader.readHeader());
        EXPECT_EQ(c.files, reader.dataFileList());
    }
}

// An empty list is a success, not an error. Although the descriptor promises 5 points, neither a
// table nor a header file appears.
TEST(QozSourceTest, DescriptorWithoutDataFilesWritesNothing)
{
    ScratchDir dir;
    writeFile(dir.file("desc"), descriptor("f", 5, "l", ""));
    const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
    EXPECT_EQ(0, outcome.header);
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ((std::vector<std::string>{"desc"}), dir.entries());
}

// Five points are split into chunks of 1 to 6 points: evenly for 1 and 5, with a shorter last
// chunk for 2 (2 + 2 + 1), 3 and 4, and with a chunk longer than the whole file for 6. Big-endian
// doubles make each chunk go through both byte swapping and narrowing.
TEST(QozSourceTest, ChunksOfEveryLengthWriteTheSameTable)
{
    const Points points(5);
    ScratchDir dir;
    writeFile(dir.file("run.qoz"), points.bytes(8, true));
    Settings settings;
    settings.dataType = "double";
    settings.endianity = "big";
    settings.points = points.size();
    for (uint64_t chunk = 1; chunk <= points.size() + 1; ++chunk) {
        SCOPED_TRACE("chunk of " + std::to_string(chunk) + " points");
        settings.chunkRows = chunk;
        const std::string output = dir.file("out" + std::to_string(chunk) + ".bin");
        EXPECT_EQ(0, importQoz(dir.file("run.qoz"), output, settings).data);
        EXPECT_EQ(points.table(), bytesToFloats(readFile(output)));
    }
}

// The requested x.bin.old becomes x.bin. The exact directory listing also shows that nothing was
// left under the requested name.
TEST(QozSourceTest, OwnOutputNameDropsTheTextFromTheLastPoint)
{
    const Points points(1);
    ScratchDir dir;
    writeFile(dir.file("run.qoz"), points.bytes(4, false));
    Settings settings;
    settings.points = 1;
    const Outcome outcome = importQoz(dir.file("run.qoz"), dir.file("x.bin.old"), settings);
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ((std::vector<std::string>{"run.qoz", "x.bin", "x.bin.head"}), dir.entries());
    EXPECT_EQ(points.table(), bytesToFloats(readFile(dir.file("x.bin"))));
}

// With more than one data file, each table's name is the output name up to its point, then the
// data file's name without its directory, then .bin: out.bin and sub/s2.dat give outs2.dat.bin.
// The plain output name is then not used at all.
TEST(QozSourceTest, SeveralDataFilesGiveOneTableEach)
{
    const Points first(2, 0), second(2, 1000);
    ScratchDir dir;
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    writeFile(dir.file("s1.dat"), first.bytes(4, false));
    writeFile(dir.file("sub/s2.dat"), second.bytes(4, false));
    // The second name is a path with slashes, so it is taken as it stands, while s1.dat is joined
    // to the descriptor's directory.
    writeFile(dir.file("desc"), descriptor("f", 2, "l", "0 s1.dat 1 " + dir.file("sub/s2.dat")));
    const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
    EXPECT_EQ(0, outcome.data);
    EXPECT_EQ(first.table(), bytesToFloats(readFile(dir.file("outs1.dat.bin"))));
    EXPECT_EQ(second.table(), bytesToFloats(readFile(dir.file("outs2.dat.bin"))));
    EXPECT_EQ(header(2), readFile(dir.file("outs1.dat.bin.head")));
    EXPECT_EQ(header(2), readFile(dir.file("outs2.dat.bin.head")));
    EXPECT_FALSE(fileExists(dir.file("out.bin")));
}

TEST(QozSourceTest, RefusedImportsSayWhyOnOneLineAndLeaveNoTable)
{
    const Points points(2);
    const std::string good = points.bytes(4, false);
    struct Case {
        const char* name;
        std::string descriptor;
        std::vector<std::pair<std::string, std::string>> files;
        // A fault in the descriptor's text gives header 1 and data -99, since readData is not run.
        // A fault found at the data files or the output names gives header 0 and data 1.
        int header, data;
        std::string message;
    };
    // One character more than the longest word allowed, which is 255.
    const std::string longWord(256, 'w');
    // The NUL case passes its length of 6 because a plain literal would end at the NUL. The second
    // short file has 24 of its 48 bytes, so it ends where the velocities should start, after
    // s1.bin was complete. The repeated s1.bin survives in the list because s2.bin stands between,
    // and its two tables then collide. In the last case 2e18 points of 48 bytes make 9.6e19 bytes,
    // more than 64 bits can count.
    const Case cases[] = {
        {"point count not a whole number", "qozDesc run f xyzv 2.5 0 0 0 l 0 s1.bin", {}, 1,
         -99, "Invalid qoz descriptor DIR/desc: the point count 2.5"},
        {"descriptor ends before its byte order", "qozDesc run f xyzv 2 0 0", {}, 1, -99,
         "Invalid qoz descriptor DIR/desc: it ends before its byte-order word"},
        {"word of 256 characters", "qozDesc " + longWord + " f x 2 0 0 0 l 0 s1.bin", {}, 1,
         -99, "Invalid qoz descriptor DIR/desc: a word is longer than 255 characters"},
        {"data file name of 256 characters", descriptor("f", 2, "l", "0 " + longWord), {}, 1,
         -99, "Invalid qoz descriptor DIR/desc: a word is longer than 255 characters"},
        {"data file name with a NUL byte", descriptor("f", 2, "l", std::string("0 s1\0x", 6)),
         {}, 1, -99, "Invalid qoz descriptor DIR/desc: a word holds a NUL byte"},
        {"no number before a name", descriptor("f", 2, "l", "0 s1.bin s2.bin s3.bin"), {}, 1,
         -99, "Invalid qoz descriptor DIR/desc: s2.bin stands where"},
        {"data file missing", descriptor("f", 2, "l", "0 s1.bin"), {}, 0, 1,
         "Cannot open DIR/s1.bin"},
        {"data file short", descriptor("f", 2, "l", "0 s1.bin"),
         {{"s1.bin", good.substr(0, good.size() - 1)}}, 0, 1, "Unexpected end of DIR/s1.bin"},
        {"second data file short", descriptor("f", 2, "l", "0 s1.bin 1 s2.bin"),
         {{"s1.bin", good}, {"s2.bin", good.substr(0, 24)}}, 0, 1,
         "Unexpected end of DIR/s2.bin"},
        {"two data files, one table name", descriptor("f", 2, "l", "0 s1.bin 1 s2.bin 2 s1.bin"),
         {{"s1.bin", good}, {"s2.bin", good}}, 0, 1,
         "Data files DIR/s1.bin and DIR/s1.bin would both be imported to DIR/outs1.bin.bin"},
        {"table over a data file", descriptor("f", 2, "l", "0 s1.bin 1 outs1.bin.bin"),
         {{"s1.bin", good}, {"outs1.bin.bin", good}}, 0, 1,
         "The output DIR/outs1.bin.bin would replace the input DIR/outs1.bin.bin"},
        {"single table over its data file", descriptor("f", 2, "l", "0 out.bin"),
         {{"out.bin", good}}, 0, 1, "The output DIR/out.bin would replace the input"},
        {"points beyond any file size", descriptor("d", 2000000000000000000u, "l", "0 s1.bin"),
         {{"s1.bin", good}}, 0, 1, "DIR/desc: 2000000000000000000 points cannot be held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("desc"), c.descriptor);
        for (const auto& file : c.files)
            writeFile(dir.file(file.first), file.second);
        // Taken before the import, so the final comparison notices a table, header or temporary
        // file left behind, as well as an input that was removed.
        const std::vector<std::string> inputs = dir.entries();
        const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
        EXPECT_EQ(c.header, outcome.header);
        EXPECT_EQ(c.data, outcome.data);
        std::string message = c.message;
        // The scratch path is known only at run time, so DIR holds its place in the messages; one
        // of them has it three times.
        for (std::size_t at; (at = message.find("DIR")) != std::string::npos;)
            message.replace(at, 3, dir.path());
        // The message must open the error output, but the rest of its line is free. Together with
        // the line count this rules out a second complaint.
        EXPECT_EQ(0u, outcome.err.find(message)) << outcome.err;
        EXPECT_EQ(1, lines(outcome.err)) << outcome.err;
        EXPECT_EQ(inputs, dir.entries());
    }
}

// The full file is 2 * 6 * 8 = 96 bytes. Lengths 0 to 47 cut it within the positions and 48 to 95
// within the velocities; the empty file is refused too, because two points were promised.
TEST(QozSourceTest, EveryTruncatedDataFileIsRefused)
{
    const Points points(2);
    const std::string data = points.bytes(8, false);
    ScratchDir dir;
    Settings settings;
    settings.dataType = "double";
    settings.points = 2;
    // Chunks of one point make the import take several steps, so a cut can come after earlier
    // chunks were handled, and still no table may stay.
    settings.chunkRows = 1;
    for (std::size_t length = 0; length < data.size(); ++length) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        writeFile(dir.file("run.qoz"), data.substr(0, length));
        const Outcome outcome = importQoz(dir.file("run.qoz"), dir.file("out.bin"), settings);
        EXPECT_EQ(1, outcome.data);
        EXPECT_EQ(0u, outcome.err.find("Unexpected end of")) << outcome.err;
        EXPECT_EQ((std::vector<std::string>{"run.qoz"}), dir.entries());
    }
}

// The tables are named after the last part of each URL. The exact listing shows that the copies
// r1.bin and r2.bin are gone, while the downloaded_Quarno_filelist file stays.
TEST(QozSourceTest, RemoteDataFilesAreFetchedBesideTheTablesAndRemoved)
{
    const Points first(2, 0), second(2, 500);
    LoopbackHttpServer server;
    server.serve("/data/r1.bin", LoopbackHttpServer::ok(first.bytes(4, true)));
    server.serve("/data/r2.bin", LoopbackHttpServer::ok(second.bytes(4, true)));
    ScratchDir dir;
    writeFile(dir.file("desc"), descriptor("f", 2, "big",
                                           "0 " + server.url("/data/r1.bin") + " 1 " +
                                               server.url("/data/r2.bin")));
    const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
    EXPECT_EQ(0, outcome.data) << outcome.err;
    EXPECT_EQ(first.table(), bytesToFloats(readFile(dir.file("outr1.bin.bin"))));
    EXPECT_EQ(second.table(), bytesToFloats(readFile(dir.file("outr2.bin.bin"))));
    EXPECT_EQ((std::vector<std::string>{"desc", "downloaded_Quarno_filelist", "outr1.bin.bin",
                                        "outr1.bin.bin.head", "outr2.bin.bin",
                                        "outr2.bin.bin.head"}),
              dir.entries());
}

TEST(QozSourceTest, CredentialsGoOnlyToTheHostTheDescriptorCameFrom)
{
    const Points first(1, 0), second(1, 7);
    LoopbackHttpServer origin, other;
    origin.serve("/a.bin", LoopbackHttpServer::ok(first.bytes(4, false)));
    other.serve("/b.bin", LoopbackHttpServer::ok(second.bytes(4, false)));
    ScratchDir dir;
    writeFile(dir.file("desc"), descriptor("f", 1, "l",
                                           "0 " + origin.url("/a.bin") + " 1 " +
                                               other.url("/b.bin")));
    Settings settings;
    settings.userPwd = "alice:secret";
    // The descriptor is read from disk here, and this URL merely tells the reader which host it
    // came from. The origin therefore sees a single request, the one for a.bin.
    settings.sourceUrl = origin.url("/desc");
    const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"), settings);
    EXPECT_EQ(0, outcome.data) << outcome.err;
    // These counts stop the test on failure, since the checks below index the first request of
    // each server.
    ASSERT_EQ(1u, origin.requests().size());
    ASSERT_EQ(1u, other.requests().size());
    EXPECT_TRUE(LoopbackHttpServer::hasAuthorization(origin.requests()[0]));
    EXPECT_FALSE(LoopbackHttpServer::hasAuthorization(other.requests()[0]));
    // The file from the other host is still imported; it is just asked for without credentials.
    EXPECT_EQ(second.table(), bytesToFloats(readFile(dir.file("outb.bin.bin"))));
}

// A failed download gives -1 from readData, unlike the 1 given for a data file that is missing or
// short on disk.
TEST(QozSourceTest, FailedDownloadsStopTheImportAndLeaveNoTableOrCopy)
{
    const Points points(1);
    LoopbackHttpServer server;
    server.serve("/ok.bin", LoopbackHttpServer::ok(points.bytes(4, false)));
    struct Case {
        const char* name;
        std::string pairs;
        std::string existing; // a file already in the output directory
        int data;
        std::string message;
    };
    // In the first case ok.bin arrives before gone.bin fails, so the copy already fetched has to
    // be removed and its table must not appear. The other two name a scheme that is refused and a
    // URL that ends in a slash, which leaves no name for the copy.
    const Case cases[] = {
        {"not found", "0 " + server.url("/ok.bin") + " 1 " + server.url("/gone.bin"), "", -1,
         "Cannot open or access"},
        {"sftp", "0 sftp://127.0.0.1/x.bin", "", -1, "Invalid sft::// request"},
        {"no file name in the URL", "0 " + server.url("/"), "", -1, "names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("desc"), descriptor("f", 1, "l", c.pairs));
        if (!c.existing.empty())
            writeFile(dir.file(c.existing), "keep me");
        const std::vector<std::string> inputs = dir.entries();
        const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
        EXPECT_EQ(c.data, outcome.data);
        EXPECT_NE(std::string::npos, outcome.err.find(c.message)) << outcome.err;
        if (c.data == -1) {
            // The reason goes to the error output, while this general line goes to standard
            // output.
            EXPECT_NE(std::string::npos, outcome.out.find("Remote download failed\n"));
        }
        std::vector<std::string> left = dir.entries();
        // The list of downloads may stay behind after a failure, so it is taken out before
        // comparing; where it does not exist, nothing is erased.
        left.erase(std::remove(left.begin(), left.end(), "downloaded_Quarno_filelist"), left.end());
        EXPECT_EQ(inputs, left);
        if (!c.existing.empty()) {
            EXPECT_EQ("keep me", readFile(dir.file(c.existing)));
        }
    }
}

// A copy never replaces a file, nor takes the name of the table it is
// imported into (the table would be removed with the copy).
TEST(QozSourceTest, ADownloadWhoseNameIsTakenGetsAFreshName)
{
    const Points points(1);
    LoopbackHttpServer server;
    server.serve("/ok.bin", LoopbackHttpServer::ok(points.bytes(4, false)));
    server.serve("/out.bin", LoopbackHttpServer::ok(points.bytes(4, false)));
    struct Case {
        const char* name;
        std::string url;
        std::string existing; // a file already in the output directory
    };
    // In the second case the copy would naturally be called out.bin, which is also the table's
    // name, because a single data file is imported to the output name itself.
    const Case cases[] = {
        {"by a file", server.url("/ok.bin"), "ok.bin"},
        {"by the table", server.url("/out.bin"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("desc"), descriptor("f", 1, "l", "0 " + c.url));
        if (!c.existing.empty())
            writeFile(dir.file(c.existing), "keep me");
        const Outcome outcome = importQoz(dir.file("desc"), dir.file("out.bin"));
        ASSERT_EQ(0, outcome.data) << outcome.err;
        EXPECT_EQ(points.table(), bytesToFloats(readFile(dir.file("out.bin"))));
        std::vector<std::string> expected = {"desc", "downloaded_Quarno_filelist", "out.bin",
                                             "out.bin.head"};
        if (!c.existing.empty()) {
            EXPECT_EQ("keep me", readFile(dir.file(c.existing)));
            expected.push_back(c.existing);
            // The listing is compared in sorted order, and ok.bin, added at the end, belongs
            // before out.bin.
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(expected, dir.entries()) << "the copy is gone";
    }
}

// Covers what the reader tests bypass: turning command-line options into import options, names
// relative to the working directory, and fetching the descriptor itself.
TEST(QozSourceTest, ProgramImportsADataFileAndARemoteDescriptor)
{
    const Points points(3);
    ScratchDir dir;
    writeFile(dir.file("run.qoz"), points.bytes(8, true));
    const auto bare = runProgram(QUARNO_IMPORTER_PATH,
                                 {"--fformat", "qoz", "--double", "--bigendian", "--npoints", "3",
                                  "--out", "bare.bin", "run.qoz"},
                                 dir.path());
    EXPECT_EQ(0, bare.status) << bare.err;
    EXPECT_EQ(points.table(), bytesToFloats(readFile(dir.file("bare.bin"))));
    EXPECT_EQ(header(3), readFile(dir.file("bare.bin.head")));

    // A descriptor given by its bare name names data files beside it in the
    // working directory.
    writeFile(dir.file("s1.dat"), points.bytes(4, false));
    writeFile(dir.file("desc"), descriptor("f", 3, "l", "0 s1.dat"));
    const auto local = runProgram(QUARNO_IMPORTER_PATH,
                                  {"--fformat", "qoz", "--out", "local.bin", "desc"}, dir.path());
    EXPECT_EQ(0, local.status) << local.err;
    EXPECT_EQ(points.table(), bytesToFloats(readFile(dir.file("local.bin"))));

    // A downloaded descriptor: the user's credentials reach its host only.
    const Points other(3, 100);
    LoopbackHttpServer origin, elsewhere;
    // The descriptor's text contains the servers' URLs, so both servers must exist before it can
    // be built.
    origin.serve("/run/desc", LoopbackHttpServer::ok(descriptor(
                                  "f", 3, "l",
                                  "0 " + origin.url("/run/p1.dat") + " 1 " +
                                      elsewhere.url("/p2.dat"))));
    origin.serve("/run/p1.dat", LoopbackHttpServer::ok(points.bytes(4, false)));
    elsewhere.serve("/p2.dat", LoopbackHttpServer::ok(other.bytes(4, false)));
    // A fresh directory, so that the later checks for p1.dat and p2.dat concern this run alone.
    ScratchDir remote;
    const auto fetched = runProgram(QUARNO_IMPORTER_PATH,
                                    {"--fformat", "qoz", "--userpwd", "bob:pw", "--out",
                                     "t.bin", origin.url("/run/desc")},
                                    remote.path());
    EXPECT_EQ(0, fetched.status) << fetched.err;
    EXPECT_EQ(points.table(), bytesToFloats(readFile(remote.file("tp1.dat.bin"))));
    EXPECT_EQ(other.table(), bytesToFloats(readFile(remote.file("tp2.dat.bin"))));
    // Covers the request for the descriptor as well as the one for p1.dat, since both go to the
    // host the user named.
    for (const std::string& request : origin.requests())
        EXPECT_TRUE(LoopbackHttpServer::hasAuthorization(request));
    ASSERT_EQ(1u, elsewhere.requests().size());
    EXPECT_FALSE(LoopbackHttpServer::hasAuthorization(elsewhere.requests()[0]));
    EXPECT_FALSE(fileExists(remote.file("p1.dat")));
    EXPECT_FALSE(fileExists(remote.file("p2.dat")));

    // The server has nothing under this path. The program must report that through its exit status
    // and, unlike the reader's own line on standard output, through its error output.
    const auto failed = runProgram(
        QUARNO_IMPORTER_PATH,
        {"--fformat", "qoz", "--out", "f.bin", origin.url("/run/missing-desc")}, remote.path());
    EXPECT_NE(0, failed.status);
    EXPECT_NE(std::string::npos, failed.err.find("Remote download failed")) << failed.err;
}

} // namespace
