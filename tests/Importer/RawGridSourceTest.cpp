/*
 * Checks a reader that takes a small text descriptor, reads the grid files it names and writes
 * each as float32 data with its own text header. descriptor() composes the text, gridValues and
 * gridBytes make the matching binary data, and importDescriptor configures a fresh reader and runs
 * it. Tests that look only at parsing call configure and readHeader themselves. Many imports are
 * followed by a listing of the scratch directory, since leftover or missing files are part of what
 * is checked. Remote grid files come from HTTP servers that the tests start themselves.
 */
#include "RawGridSource.h"

#include "ImporterTestSupport.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "UnsetMarkers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

struct Options {
    std::array<double, 3> cellSize{1, 1, 1};
    // A 0 stands for a count that was not given. It stays in place for an axis the descriptor does
    // not cover, and the product of the three counts is then 0.
    std::array<double, 3> cellComp{0, 0, 0};
    // configure takes this value to mean no credentials and leaves the reader's option at its own
    // default.
    std::string userPwd = "nouser";
};

// The loader hands "volume" to this reader whatever the options say.
void configure(RawGridSource& reader, const std::string& descriptor, const std::string& output,
               const Options& options = Options())
{
    ImportOptions given;
    given.input = descriptor;
    given.output = output;
    given.volume = true;
    given.cellSize = options.cellSize;
    given.cellComp = options.cellComp;
    if (options.userPwd != "nouser")
        given.userPwd = options.userPwd;
    reader.setImportOptions(given);
}

Outcome importDescriptor(const std::string& descriptor, const std::string& output,
                         const Options& options = Options(), uint64_t chunkRows = 0)
{
    RawGridSource reader;
    configure(reader, descriptor, output, options);
    reader.setChunkRows(chunkRows);
    return runReader(reader);
}

std::string descriptor(const std::string& field, const std::string& axes, const std::string& type,
                       const std::string& counts, const std::string& order,
                       const std::string& pairs)
{
    // The counts go in as one string, so a case can give too few of them or unreadable ones
    // whatever axes says. Empty pairs leave a descriptor that names no data file.
    return "rawGridsDesc " + field + " " + axes + " " + type + " " + counts + " w " + order +
           "\n" + pairs;
}

// Distinct values, exact in float32, of a grid of cells.
std::vector<float> gridValues(std::size_t cells, float offset = 0)
{
    // Three cells give -7, -5.5 and -4, for example. A different offset tells one file's values
    // from another's.
    std::vector<float> values(cells);
    for (std::size_t i = 0; i < cells; ++i)
        values[i] = static_cast<float>(i) * 1.5f - 7.0f + offset;
    return values;
}

// The grid data file: each value in width bytes and the given byte order.
std::string gridBytes(const std::vector<float>& values, std::size_t width, bool bigEndian)
{
    // The values are exact in both widths, so a file written as doubles must come back as the very
    // float bytes it was made from.
    return quarno_test::rawBytes(std::vector<double>(values.begin(), values.end()), width,
                                 bigEndian);
}

} // namespace

TEST(RawGridSource, ReadsTheDescriptor)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
    const std::string path = dir.file("run/grid.desc");
    // The magic is matched as a prefix, so the X after it is accepted, and a tab or line break
    // separates words as a blank does. Neither grid file exists: readHeader works from the
    // descriptor alone.
    writeFile(path, "rawGridsDescX density 3\tfloat\n64 64 32 w little\n0 d0.raw 1 d1.raw\n");
    RawGridSource reader;
    configure(reader, path, dir.file("out.bin"));
    ASSERT_EQ(reader.readHeader(), 0);
    // 64 * 64 * 32 = 131072 is the size of one grid; the second data file adds no rows.
    EXPECT_EQ(reader.getNRows(), 131072u);
    EXPECT_EQ(reader.getFieldNames(), std::vector<std::string>{"density"});
    EXPECT_EQ(std::vector<double>(reader.getCellComp(), reader.getCellComp() + 3),
              (std::vector<double>{64, 64, 32}));
    EXPECT_EQ(reader.getRawDataType(), "float");
    EXPECT_EQ(reader.getRawEndianity(), "little");
    // Names are resolved against the descriptor's directory, not against the one the output goes
    // to.
    EXPECT_EQ(reader.getDataFiles(),
              (std::vector<std::string>{dir.file("run/d0.raw"), dir.file("run/d1.raw")}));
}

TEST(RawGridSource, CellCountsAndTypes)
{
    struct Case {
        const char* name;
        std::string axes;
        std::string counts;
        std::string type;
        uint64_t rows;
        std::vector<double> comp; // the options' counts are 7, 8, 9
        std::string dataType;
    };
    // The counts are kept uncut while the rows are cut: 2.5 becomes 2 and 2 * 4 = 8, but 4 * 2.5 =
    // 10. Axes beyond the descriptor's keep the options' counts. The type is double for d, double
    // and Double; the other spellings here give float.
    const Case cases[] = {
        // Cut to a whole number after each step.
        {"2.5 then 4", "2", "2.5 4", "float", 8, {2.5, 4, 9}, "float"},
        {"4 then 2.5", "2", "4 2.5", "float", 10, {4, 2.5, 9}, "float"},
        {"two axes keep z", "2", "100 50", "Double", 5000, {100, 50, 9}, "double"},
        {"one axis", "1", "12", "d", 12, {12, 8, 9}, "double"},
        {"zero cells", "3", "4 0 2", "double", 0, {4, 0, 2}, "double"},
        {"other type words are floats", "1", "3", "DOUBLE", 3, {3, 8, 9}, "float"},
        {"D is float", "1", "3", "D", 3, {3, 8, 9}, "float"},
        {"Float is float", "1", "3", "Float", 3, {3, 8, 9}, "float"},
    };
    ScratchDir dir;
    const std::string path = dir.file("grid.desc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, descriptor("rho", c.axes, c.type, c.counts, "little", "0 d.raw"));
        RawGridSource reader;
        Options options;
        options.cellComp[0] = 7, options.cellComp[1] = 8, options.cellComp[2] = 9;
        configure(reader, path, dir.file("out.bin"), options);
        ASSERT_EQ(reader.readHeader(), 0);
        EXPECT_EQ(reader.getNRows(), c.rows);
        EXPECT_EQ(std::vector<double>(reader.getCellComp(), reader.getCellComp() + 3), c.comp);
        EXPECT_EQ(reader.getRawDataType(), c.dataType);
    }
}

TEST(RawGridSource, MalformedDescriptorsAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // These texts are recognised as descriptors but hold a value that is not allowed, and the
    // reason names it. The count 1e10 is blamed on y because the first product, 1e10, fits in 64
    // bits while 1e10 * 1e10 = 1e20 does not. Words may have 255 characters, so 256 is the first
    // length refused. The explicit length 9 keeps the text after the NUL byte, where a plain
    // literal would end before it.
    const Case cases[] = {
        {"no axes", descriptor("rho", "0", "float", "", "little", "0 d.raw"),
         "0 axes (1 to 3 allowed)"},
        {"four axes", descriptor("rho", "4", "float", "2 2 2 2", "little", "0 d.raw"),
         "4 axes (1 to 3 allowed)"},
        {"negative axes", descriptor("rho", "-1", "float", "", "little", "0 d.raw"),
         "-1 axes (1 to 3 allowed)"},
        {"negative count", descriptor("rho", "2", "float", "3 -2", "little", "0 d.raw"),
         "cell count -2 along axis y"},
        {"more cells than a count holds",
         descriptor("rho", "3", "float", "1e10 1e10 1e10", "little", "0 d.raw"),
         "cell count 1e+10 along axis y"},
        {"field name of 256", descriptor(std::string(256, 'f'), "1", "float", "2", "l", "0 d"),
         "a word is longer than 255 characters"},
        {"data file name of 256",
         descriptor("rho", "1", "float", "2", "l", "0 " + std::string(256, 'd')),
         "a word is longer than 255 characters"},
        {"data file name with a NUL byte",
         descriptor("rho", "1", "float", "2", "l", std::string("0 d\0.head", 9)),
         "a word holds a NUL byte"},
    };
    ScratchDir dir;
    const std::string path = dir.file("grid.desc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.text);
        const Outcome outcome = importDescriptor(path, dir.file("out.bin"));
        // The fault is found in the header step, and the listing shows that nothing was written.
        EXPECT_EQ(outcome.header, 1);
        EXPECT_EQ(outcome.err, "Invalid raw grid descriptor " + path + ": " + c.reason + "\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"grid.desc"});
    }
}

TEST(RawGridSource, FilesThatAreNoDescriptorsAreRefusedWithoutAVolume)
{
    const std::string notDescriptor = "it does not begin with rawGridsDesc";
    const std::string noDataFile = "it names no data file";
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // A number that cannot be read ends the parse early, so it is reported as a missing data file
    // and not as a bad number. The magic must start at the first byte and match in case. The
    // 300-character byte order is not held to the limit of 255 that other words have: only the
    // missing pair is reported.
    const Case cases[] = {
        {"blank before the magic", " " + descriptor("rho", "1", "float", "3", "l", "0 d.raw"),
         notDescriptor},
        {"magic in other case", "RawGridsDesc rho 1 float 3 w l 0 d.raw", notDescriptor},
        {"shorter than the magic", "rawGridsDes", notDescriptor},
        {"ends after the byte order", descriptor("rho", "1", "float", "3", "little", ""),
         noDataFile},
        {"axis count not a number", descriptor("rho", "x", "float", "3", "little", "0 d.raw"),
         noDataFile},
        {"count not a number", descriptor("rho", "1", "float", "three", "little", "0 d.raw"),
         noDataFile},
        {"byte order of any length, no pair",
         descriptor("rho", "1", "f", "3", std::string(300, 'b'), ""), noDataFile},
    };
    ScratchDir dir;
    // This grid file holds the 3 floats the descriptors ask for, so an import that went through
    // would leave a volume and fail the listing.
    writeFile(dir.file("d.raw"), std::string(12, '\0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("grid.desc"), c.text);
        const Outcome outcome = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
        EXPECT_EQ(outcome.header, 1);
        EXPECT_EQ(outcome.err, "Invalid raw grid descriptor " + dir.file("grid.desc") + ": " +
                                   c.reason + "\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d.raw", "grid.desc"}));
    }
}

TEST(RawGridSource, OneVolumePerDataFile)
{
    struct Case {
        const char* name;
        const char* type;
        std::size_t width;
        const char* order;
        bool bigEndian;
    };
    // The words big and b select big-endian input. BIG does not, so its file is written
    // little-endian.
    const Case cases[] = {
        {"little floats", "float", 4, "little", false},
        {"big floats", "f", 4, "big", true},
        {"big doubles", "double", 8, "b", true},
        {"BIG is not big", "d", 8, "BIG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(mkdir(dir.file("run").c_str(), 0755), 0);
        const std::vector<float> d0 = gridValues(24), d1 = gridValues(24, 1000);
        writeFile(dir.file("run/d0.raw"), gridBytes(d0, c.width, c.bigEndian));
        // Bytes past the grid are not part of the volume.
        writeFile(dir.file("run/d1.raw"), gridBytes(d1, c.width, c.bigEndian) + "tail");
        writeFile(dir.file("run/grid.desc"),
                  descriptor("density", "3", c.type, "4 3 2", c.order, "0 d0.raw\n1 d1.raw\n"));
        Options options;
        // The middle size stays 1, so the header line reads 24 = 4 * 3 * 2 rows, then the three
        // counts, then the sizes 0.5 1 1e-05.
        options.cellSize[0] = 0.5, options.cellSize[2] = 0.00001;

        const Outcome outcome =
            importDescriptor(dir.file("run/grid.desc"), dir.file("out.bin"), options);
        ASSERT_EQ(outcome.data, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, "");
        // The output name is out.bin with the grid file's name put before the extension, and it
        // lies beside out.bin, not in run. The data are float32 for double input as well.
        // EXPECT_TRUE with == keeps a failure from printing the binary contents.
        EXPECT_TRUE(readFile(dir.file("outd0.raw.bin")) == floatBytes(d0));
        EXPECT_TRUE(readFile(dir.file("outd1.raw.bin")) == floatBytes(d1));
        for (const char* volume : {"outd0.raw.bin.head", "outd1.raw.bin.head"})
            EXPECT_EQ(readFile(dir.file(volume)),
                      "float\n1\n24 4 3 2 0.5 1 1e-05\nlittle\ndensity\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"outd0.raw.bin", "outd0.raw.bin.head",
                                                           "outd1.raw.bin", "outd1.raw.bin.head",
                                                           "run"}));
    }
}

TEST(RawGridSource, TwoAxesNeedTheThirdCount)
{
    ScratchDir dir;
    const std::vector<float> values = gridValues(20);
    writeFile(dir.file("d.raw"), gridBytes(values, 4, false));
    writeFile(dir.file("grid.desc"), descriptor("t", "2", "float", "5 4", "little", "0 d.raw"));

    // No count is given for z, so the product is 5 * 4 * 0 = 0 against 20 rows. The import still
    // succeeds, but the header carries neither counts nor cell sizes, and the mismatch is reported
    // in out.
    const Outcome table = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
    ASSERT_EQ(table.data, 0);
    EXPECT_EQ(readFile(dir.file("outd.raw.bin.head")), "float\n1\n20\nlittle\nt\n");
    EXPECT_EQ(table.out, "Grid size and field size don't mach:\n\nGrid size=compx*compy*compz=0"
                         "\n\nfield size=Rows=20\n\nYour binary file is table");

    Options options;
    // A z count of 1 makes the product 20, equal to the rows, so the same files now give a volume.
    options.cellComp[2] = 1;
    const Outcome volume = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"), options);
    ASSERT_EQ(volume.data, 0);
    EXPECT_EQ(volume.out, "");
    EXPECT_EQ(readFile(dir.file("outd.raw.bin.head")), "float\n1\n20 5 4 1 1 1 1\nlittle\nt\n");
    EXPECT_TRUE(readFile(dir.file("outd.raw.bin")) == floatBytes(values));
}

TEST(RawGridSource, ChunkBoundariesDoNotShowInTheVolume)
{
    for (const std::size_t width : {4u, 8u}) {
        SCOPED_TRACE(width);
        ScratchDir dir;
        const std::vector<float> values = gridValues(7);
        writeFile(dir.file("d.raw"), gridBytes(values, width, true));
        writeFile(dir.file("grid.desc"),
                  descriptor("v", "1", width == 8 ? "double" : "float", "7", "big", "0 d.raw"));
        // Seven values split as 2 + 2 + 2 + 1 or 3 + 3 + 1, so the last chunk is a short one.
        for (const uint64_t chunk : {0, 1, 2, 3}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            ASSERT_EQ(importDescriptor(dir.file("grid.desc"), dir.file("out.bin"), Options(), chunk)
                          .data,
                      0);
            EXPECT_TRUE(readFile(dir.file("outd.raw.bin")) == floatBytes(values));
        }
    }
}

TEST(RawGridSource, ShortGridFileLeavesNoVolume)
{
    ScratchDir dir;
    const std::string bytes = gridBytes(gridValues(6), 8, false);
    writeFile(dir.file("d0.raw"), bytes);
    // d0.raw is complete and listed first, so an import that fails on d1.raw must leave no volume
    // of d0.raw either.
    writeFile(dir.file("grid.desc"), descriptor("v", "3", "d", "3 2 1", "l", "0 d0.raw 1 d1.raw"));
    // Six doubles make 48 bytes. Steps of 5 cut inside values and, at 0 and 40, between them. The
    // chunk length varies from 1 to 3 with length, and the message has to give the true file size
    // whatever the chunk is.
    for (std::size_t length = 0; length < bytes.size(); length += 5) {
        SCOPED_TRACE("prefix " + std::to_string(length));
        writeFile(dir.file("d1.raw"), bytes.substr(0, length));
        const Outcome outcome =
            importDescriptor(dir.file("grid.desc"), dir.file("out.bin"), Options(), length % 3 + 1);
        EXPECT_EQ(outcome.data, 1);
        EXPECT_EQ(outcome.err, "Unexpected end of " + dir.file("d1.raw") + " at byte " +
                                   std::to_string(length) + " (48 bytes expected)\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d0.raw", "d1.raw", "grid.desc"}));
    }
}

TEST(RawGridSource, RepeatedNames)
{
    ScratchDir dir;
    const std::vector<float> values = gridValues(2);
    writeFile(dir.file("d0.raw"), gridBytes(values, 4, false));
    writeFile(dir.file("d1.raw"), gridBytes(values, 4, false));

    // Adjacent, ignoring case: one entry, one volume.
    writeFile(dir.file("grid.desc"), descriptor("v", "1", "f", "2", "l", "0 d0.raw 1 D0.RAW"));
    // The first spelling is the one kept, so no file called D0.RAW is needed.
    const Outcome adjacent = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
    ASSERT_EQ(adjacent.data, 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d0.raw", "d1.raw", "grid.desc",
                                                       "outd0.raw.bin", "outd0.raw.bin.head"}));
    // The first import's volume has to go, or the last listing could not show that the second
    // import wrote nothing.
    std::remove(dir.file("outd0.raw.bin").c_str());
    std::remove(dir.file("outd0.raw.bin.head").c_str());

    // Further on: two entries would make one volume; refused before writing.
    writeFile(dir.file("grid.desc"),
              descriptor("v", "1", "f", "2", "l", "0 d0.raw 1 d1.raw 2 d0.raw"));
    const Outcome later = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
    EXPECT_EQ(later.data, 1);
    EXPECT_EQ(later.err, "Data files " + dir.file("d0.raw") + " and " + dir.file("d0.raw") +
                             " would both be imported to " + dir.file("outd0.raw.bin") + "\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d0.raw", "d1.raw", "grid.desc"}));
}

TEST(RawGridSource, RemoteGridFilesAreFetchedAndRemoved)
{
    ScratchDir dir;
    LoopbackHttpServer source;
    LoopbackHttpServer other;
    const std::vector<float> d0 = gridValues(8), d1 = gridValues(8, 10), d2 = gridValues(8, 20);
    writeFile(dir.file("d0.raw"), gridBytes(d0, 8, true));
    source.serve("/grids/d1.raw", LoopbackHttpServer::ok(gridBytes(d1, 8, true)));
    other.serve("/d2.raw?version=2", LoopbackHttpServer::ok(gridBytes(d2, 8, true)));
    // Local and remote names are mixed in one descriptor. The query string of the last one becomes
    // part of its output name.
    writeFile(dir.file("grid.desc"),
              descriptor("rho", "3", "double", "2 2 2", "big",
                         "0 " + source.url("/grids/d1.raw") + " 1 d0.raw 2 " +
                             other.url("/d2.raw?version=2")));

    Options options;
    options.userPwd = "alice:s3cret";
    RawGridSource reader;
    configure(reader, dir.file("grid.desc"), dir.file("out.bin"), options);
    // Tells the reader where the descriptor came from. The credentials go along with requests to
    // that server and not to the other one, as the two authorization checks at the end require.
    reader.setSourceUrl(source.url("/grid.desc"));
    const Outcome outcome = runReader(reader);
    ASSERT_EQ(outcome.data, 0) << outcome.err;
    EXPECT_TRUE(readFile(dir.file("outd0.raw.bin")) == floatBytes(d0));
    EXPECT_TRUE(readFile(dir.file("outd1.raw.bin")) == floatBytes(d1));
    EXPECT_TRUE(readFile(dir.file("outd2.raw?version=2.bin")) == floatBytes(d2));
    EXPECT_EQ(readFile(dir.file("outd1.raw.bin.head")), "float\n1\n8 2 2 2 1 1 1\nlittle\nrho\n");
    // There is no d1.raw or d2.raw here: the downloads are gone after the import, while the file
    // list remains.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"d0.raw", "downloaded_Quarno_filelist", "grid.desc",
                                        "outd0.raw.bin", "outd0.raw.bin.head", "outd1.raw.bin",
                                        "outd1.raw.bin.head", "outd2.raw?version=2.bin",
                                        "outd2.raw?version=2.bin.head"}));
    // The counts are asserted first because the checks after them index the first request.
    ASSERT_EQ(source.requests().size(), 1u);
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(LoopbackHttpServer::hasAuthorization(source.requests()[0]));
    EXPECT_FALSE(LoopbackHttpServer::hasAuthorization(other.requests()[0]))
        << other.requests()[0];
}

TEST(RawGridSource, ADownloadNamedAsTheDescriptorGetsAFreshName)
{
    ScratchDir dir;
    LoopbackHttpServer server;
    const std::vector<float> d0 = gridValues(2), d1 = gridValues(2, 10);
    writeFile(dir.file("d0.raw"), gridBytes(d0, 4, false));
    // Stored under its own name in the scratch directory, this download would overwrite the
    // descriptor. The descriptor must stay unchanged, and the output is still named after the
    // URL's last part.
    server.serve("/grid.desc", LoopbackHttpServer::ok(gridBytes(d1, 4, false)));
    const std::string text =
        descriptor("v", "3", "f", "2 1 1", "l", "0 d0.raw 1 " + server.url("/grid.desc"));
    writeFile(dir.file("grid.desc"), text);
    const Outcome outcome = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
    ASSERT_EQ(outcome.data, 0) << outcome.err;
    EXPECT_EQ(readFile(dir.file("grid.desc")), text);
    EXPECT_TRUE(readFile(dir.file("outgrid.desc.bin")) == floatBytes(d1));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"d0.raw", "downloaded_Quarno_filelist", "grid.desc",
                                        "outd0.raw.bin", "outd0.raw.bin.head", "outgrid.desc.bin",
                                        "outgrid.desc.bin.head"}));
}

TEST(RawGridSource, FailedDownloadLeavesNoVolume)
{
    ScratchDir dir;
    LoopbackHttpServer server;
    // A good local file comes first in each descriptor, so the listing also shows that its volume
    // is not left behind when the download fails.
    writeFile(dir.file("d0.raw"), gridBytes(gridValues(2), 4, false));
    // The descriptor itself is the name of the remote file.
    server.serve("/grid.desc", LoopbackHttpServer::ok(gridBytes(gridValues(2), 4, false)));
    struct Case {
        const char* name;
        std::string url;
        std::string err; // a line of it
    };
    // Nothing is served at /nothing.raw, and the second URL stops after the port, so it holds no
    // file name to take.
    const Case cases[] = {
        {"not found", server.url("/nothing.raw"), "Error: [22] - "},
        {"no path", "http://127.0.0.1:" + std::to_string(server.port()),
         "names no file to download\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = descriptor("v", "3", "f", "2 1 1", "l", "0 d0.raw 1 " + c.url);
        writeFile(dir.file("grid.desc"), text);
        const Outcome outcome = importDescriptor(dir.file("grid.desc"), dir.file("out.bin"));
        // A failed download gives -1, unlike the 1 of a short grid file, and here no file list
        // stays behind.
        EXPECT_EQ(outcome.data, -1);
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "Remote download failed\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d0.raw", "grid.desc"}));
        EXPECT_EQ(readFile(dir.file("grid.desc")), text);
    }
}
